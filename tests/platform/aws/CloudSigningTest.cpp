#include "platform/aws/CloudRequest.h"

#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "qeframework/qeutils/Base64.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include <json/value.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using HttpTest::Exchange;
using HttpTest::ReceivedRequest;
using HttpTest::TestHttpServer;

namespace
{
const char* const kTime = "20260101T120000Z";
const CloudApi::Credentials kKeys = {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                                     "FwoGZXIvYXdzEXAMPLE//token+="};

void StartService()
{
    static const bool started = []
    {
        WebUtils::Service::GetInstance().Init(2, WebUtils::ConnectionSettings(5, 20));
        return true;
    }();
    (void)started;
}

// One request as the oracle signs it.
struct OracleRequest
{
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string region;
    std::string service;
};

// The Authorization headers botocore makes for the requests, in order.
std::vector<std::string> BotocoreSignatures(const std::vector<OracleRequest>& requests)
{
    VeTest::TempDir folder;
    Json::Value list(Json::arrayValue);
    for (const OracleRequest& r : requests)
    {
        Json::Value item(Json::objectValue);
        item["method"] = r.method;
        item["url"] = r.url;
        item["params"] = Json::Value(Json::arrayValue);
        for (const auto& [name, value] : r.params)
        {
            Json::Value pair(Json::arrayValue);
            pair.append(name);
            pair.append(value);
            item["params"].append(pair);
        }
        item["headers"] = Json::Value(Json::objectValue);
        for (const auto& [name, value] : r.headers)
            item["headers"][name] = value;
        item["body_b64"] = Base64Encode(r.body.data(), int(r.body.size()));
        item["region"] = r.region;
        item["service"] = r.service;
        item["key"] = kKeys.keyId;
        item["secret"] = kKeys.secret;
        item["token"] = kKeys.sessionToken;
        item["time"] = kTime;
        list.append(item);
    }
    std::ofstream(folder.Path() / "in.json")
        << Json::writeString(Json::StreamWriterBuilder(), list);
    const std::string script =
        (VeTest::ProjectDir() / "tests/platform/aws/sigv4_oracle.py").string();
    const std::string command = "timeout 60 /usr/bin/python3 '" + script + "' < '" +
                                (folder.Path() / "in.json").string() + "' > '" +
                                (folder.Path() / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::vector<std::string> lines;
    std::ifstream out(folder.Path() / "out.txt");
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    EXPECT_EQ(status, 0) << (lines.empty() ? std::string() : lines.back());
    return lines;
}

class CloudSigning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartService();
        CloudApi::SetSigningTime(kTime);
    }
    void TearDown() override { CloudApi::SetSigningTime(""); }

    TestHttpServer m_server{[](const ReceivedRequest&, Exchange& e) { e.Respond(200, "{}"); }};
};
} // namespace

TEST(CloudEncoding, QueriesAreSortedAndEncodedAsTheSignatureWants)
{
    EXPECT_EQ(CloudApi::UriEncode("a b+c/d~e_f.g-h%"), "a%20b%2Bc%2Fd~e_f.g-h%25");
    EXPECT_EQ(CloudApi::UriEncode("user 42/a b.txt", true), "user%2042/a%20b.txt");
    EXPECT_EQ(CloudApi::UriEncode("\xc3\xa9"), "%C3%A9");
    EXPECT_EQ(CloudApi::CanonicalQuery({{"prefix", "u/"}, {"list-type", "2"}, {"a", "x=y"}}),
              "a=x%3Dy&list-type=2&prefix=u%2F");
    EXPECT_EQ(CloudApi::CanonicalQuery({}), "");
    EXPECT_EQ(CloudApi::LastRolePiece("a:b:c"), "c");
    EXPECT_EQ(CloudApi::LastRolePiece("whole"), "whole");
    EXPECT_EQ(CloudApi::LastRolePiece("ends:"), "");
}

TEST(CloudEncoding, ErrorAnswersNameTheirError)
{
    const struct
    {
        std::string body;
        bool named;
        std::string code;
        std::string message;
    } cases[] = {
        {"<?xml version=\"1.0\"?><Error><Code>ExpiredToken</Code><Message>gone</Message></Error>",
         true, "ExpiredToken", "gone"},
        {"<Response><Errors><Error><Code>AuthFailure</Code><Message>no</Message></Error></Errors>"
         "</Response>",
         true, "AuthFailure", "no"},
        {R"({"__type": "com.amazonaws.ssm#ExpiredTokenException", "message": "old"})", true,
         "ExpiredTokenException", "old"},
        {R"({"__type": 7})", false, "", ""},
        {"<Error><Message>no code</Message></Error>", false, "", ""},
        {"<Error><Code>", false, "", ""},
        {"not an answer", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases)
    {
        std::string code;
        std::string message;
        EXPECT_EQ(CloudApi::ReadErrorAnswer(c.body, code, message), c.named) << c.body;
        EXPECT_EQ(code, c.code) << c.body;
        EXPECT_EQ(message, c.message) << c.body;
    }
}

TEST_F(CloudSigning, SignaturesEqualBotocoresForFixedKeysAndTime)
{
    const std::string host = m_server.Url("");
    std::vector<OracleRequest> expected;
    // Storage: a PUT whose body hash is signed, then a GET whose query comes unsorted.
    {
        const std::string body = "hello, storage";
        WebUtils::UrlRequest put;
        put.SetMethod(WebUtils::UrlRequest::PUT);
        put.SetUrl(host + "/bucket/" + CloudApi::UriEncode("user 42/a b.txt", true));
        put.AddHeader("Content-Type", "application/octet-stream");
        put.SetData(body);
        CloudApi::SignRequest(put, "us-east-1", "s3", kKeys, CloudApi::HexSha256(body));
        EXPECT_TRUE(CloudApi::Send(put).ok);
        expected.push_back({"PUT",
                            host + "/bucket/user%2042/a%20b.txt",
                            {},
                            {{"Content-Type", "application/octet-stream"}},
                            body,
                            "us-east-1",
                            "s3"});
    }
    {
        const std::vector<std::pair<std::string, std::string>> query = {
            {"prefix", "user 42/"}, {"list-type", "2"}, {"continuation-token", "a+b/c="}};
        WebUtils::UrlRequest get;
        get.SetMethod(WebUtils::UrlRequest::GET);
        get.SetUrl(host + "/bucket/?" + CloudApi::CanonicalQuery(query));
        CloudApi::SignRequest(get, "us-east-1", "s3", kKeys, CloudApi::HexSha256(""));
        EXPECT_TRUE(CloudApi::Send(get).ok);
        expected.push_back({"GET", host + "/bucket/", query, {}, "", "us-east-1", "s3"});
    }
    // Machines: a form POST; remote commands: a JSON POST naming its target.
    {
        const std::string form = CloudApi::CanonicalQuery({{"Action", "DescribeInstances"},
                                                           {"Filter.1.Name", "tag:UserID"},
                                                           {"Filter.1.Value.1", "c"},
                                                           {"Version", "2016-11-15"}});
        WebUtils::UrlRequest post;
        post.SetMethod(WebUtils::UrlRequest::POST);
        post.SetUrl(host + "/");
        post.AddHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        post.SetData(form);
        CloudApi::SignRequest(post, "us-east-2", "ec2", kKeys);
        EXPECT_TRUE(CloudApi::Send(post).ok);
        expected.push_back({"POST",
                            host + "/",
                            {},
                            {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
                            form,
                            "us-east-2",
                            "ec2"});
    }
    {
        const std::string json = R"({"DocumentName":"AWS-RunPowerShellScript"})";
        WebUtils::UrlRequest post;
        post.SetMethod(WebUtils::UrlRequest::POST);
        post.SetUrl(host + "/");
        post.AddHeader("Content-Type", "application/x-amz-json-1.1");
        post.AddHeader("X-Amz-Target", "AmazonSSM.SendCommand");
        post.SetData(json);
        CloudApi::SignRequest(post, "us-east-2", "ssm", kKeys);
        EXPECT_TRUE(CloudApi::Send(post).ok);
        expected.push_back({"POST",
                            host + "/",
                            {},
                            {{"Content-Type", "application/x-amz-json-1.1"},
                             {"X-Amz-Target", "AmazonSSM.SendCommand"}},
                            json,
                            "us-east-2",
                            "ssm"});
    }

    const std::vector<ReceivedRequest> sent = m_server.Requests();
    const std::vector<std::string> oracle = BotocoreSignatures(expected);
    ASSERT_EQ(sent.size(), expected.size());
    ASSERT_EQ(oracle.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i].Header("Authorization"), oracle[i])
            << expected[i].method << " " << expected[i].service;
        EXPECT_EQ(sent[i].Header("x-amz-security-token"), kKeys.sessionToken);
        EXPECT_EQ(sent[i].target.find(kKeys.secret), std::string::npos);
    }
    EXPECT_EQ(sent[1].target,
              "/bucket/?continuation-token=a%2Bb%2Fc%3D&list-type=2&prefix=user%2042%2F");
}

TEST_F(CloudSigning, ASignatureNeverFollowsARedirectToAnotherHost)
{
    TestHttpServer other([](const ReceivedRequest&, Exchange& e) { e.Respond(200, "{}"); }, 0,
                         "127.0.0.2");
    TestHttpServer redirecting(
        [&other](const ReceivedRequest&, Exchange& e) {
            e.Respond(307, "", {{"Location", other.Url("/elsewhere")}});
        });
    WebUtils::UrlRequest get;
    get.SetMethod(WebUtils::UrlRequest::GET);
    get.SetUrl(redirecting.Url("/bucket/key"));
    CloudApi::SignRequest(get, "us-east-1", "s3", kKeys, CloudApi::HexSha256(""));
    CloudApi::Send(get);
    const std::vector<ReceivedRequest> arrived = other.Requests();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_FALSE(arrived[0].HasHeader("Authorization"));
    EXPECT_FALSE(arrived[0].HasHeader("x-amz-security-token"));
}
