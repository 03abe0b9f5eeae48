#include "online/http/ConnectionSettings.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
#include "online/http/detail/CurlInstance.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using WebUtils::UrlRequest;
using WebUtils::UrlResponse;

namespace
{
std::shared_ptr<UrlResponse> MemoryResponse(const std::string& body = "")
{
    auto response = std::make_shared<UrlResponse>(
        Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), std::filesystem::path()));
    Qe::FileHandle file = response->GetBodyFile();
    file.Write(body.data(), body.size());
    return response;
}
} // namespace

TEST(ConnectionSettings, DefaultsAndArgumentOrder)
{
    const WebUtils::ConnectionSettings defaults;
    EXPECT_EQ(defaults.m_timeout, 20u);
    EXPECT_TRUE(defaults.m_doRedirect);
    EXPECT_EQ(defaults.m_connectTimeout, 5u);
    EXPECT_EQ(defaults.m_maxConnections, 1);
    EXPECT_EQ(defaults.m_userAgent, "Veltrin");
    EXPECT_TRUE(defaults.m_enableCompression);
    EXPECT_TRUE(defaults.m_dumpRequest);

    const WebUtils::ConnectionSettings all(1, 2, false, false, 3, false, "agent");
    EXPECT_EQ(all.m_connectTimeout, 1u);
    EXPECT_EQ(all.m_timeout, 2u);
    EXPECT_FALSE(all.m_dumpRequest);
    EXPECT_FALSE(all.m_enableCompression);
    EXPECT_EQ(all.m_maxConnections, 3);
    EXPECT_FALSE(all.m_doRedirect);
    EXPECT_EQ(all.m_userAgent, "agent");
}

TEST(CurlInstance, CountsReferencesAndTearsDownWithTheLast)
{
    // Other tests of this program may hold the process-wide service's reference.
    const int base = CurlInstance::Count();
    VeTest::LogCapture log;
    {
        CurlInstance first;
        EXPECT_TRUE(CurlInstance::IsInitialised());
        {
            CurlInstance second;
            EXPECT_EQ(CurlInstance::Count(), base + 2);
        }
        EXPECT_TRUE(CurlInstance::IsInitialised());
        EXPECT_EQ(CurlInstance::Count(), base + 1);
    }
    EXPECT_EQ(CurlInstance::Count(), base);
    if (base == 0)
    {
        EXPECT_FALSE(CurlInstance::IsInitialised());
        EXPECT_EQ(log.Text(), "I: Initialize Curl\nI: Destroy Curl\n");
    }
    else
    {
        EXPECT_EQ(log.Text(), "");
    }
}

TEST(UrlRequest, NewRecordsAndSharedCopies)
{
    UrlRequest a;
    UrlRequest copy = a;
    UrlRequest b;
    EXPECT_TRUE(a == copy);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.GetState(), UrlRequest::READY);
    EXPECT_EQ(a.GetMethod(), UrlRequest::NONE);
    copy.SetUrl("http://127.0.0.1/x");
    EXPECT_EQ(a.GetUrl(), "http://127.0.0.1/x");
}

TEST(UrlRequest, AddDataJoinsPairsUnescaped)
{
    UrlRequest request;
    request.AddData("a", "1");
    EXPECT_EQ(request.GetData(), "a=1");
    request.AddData("b", "x y&z");
    EXPECT_EQ(request.GetData(), "a=1&b=x y&z");
    request.ClearData();
    EXPECT_EQ(request.GetData(), "");
    request.SetData("raw");
    request.AddData("c", "3");
    EXPECT_EQ(request.GetData(), "raw&c=3");
}

TEST(UrlRequest, HeadersAreNameColonValueLines)
{
    UrlRequest request;
    request.AddHeader("Accept", "application/json");
    request.AddHeader("X-Empty", "");
    EXPECT_EQ(request.GetHeaders(),
              (std::vector<std::string>{"Accept: application/json", "X-Empty: "}));
    request.ClearHeaders();
    EXPECT_TRUE(request.GetHeaders().empty());
}

TEST(UrlRequest, SettersAreRefusedWhileRunningWithoutLeakingTheUrl)
{
    VeTest::LogCapture log;
    UrlRequest request;
    request.SetUrl("http://127.0.0.1/a?token=SECRETVALUE");
    request.SetMethod(UrlRequest::POST);
    request.SetData("d");
    request.AddHeader("H", "1");
    request.SetState(UrlRequest::RUNNING);

    request.SetUrl("http://127.0.0.1/b");
    request.SetMethod(UrlRequest::GET);
    request.SetData("e");
    request.AddData("f", "g");
    request.ClearData();
    request.AddHeader("I", "2");
    request.ClearHeaders();

    EXPECT_EQ(request.GetUrl(), "http://127.0.0.1/a?token=SECRETVALUE");
    EXPECT_EQ(request.GetMethod(), UrlRequest::POST);
    EXPECT_EQ(request.GetData(), "d");
    EXPECT_EQ(request.GetHeaders(), std::vector<std::string>{"H: 1"});
    EXPECT_EQ(request.GetState(), UrlRequest::RUNNING);

    const std::string text = log.Text();
    EXPECT_NE(text.find("W: Cannot modify url of a running request\n"), std::string::npos);
    EXPECT_NE(text.find("W: Cannot modify method of a running request "
                        "[http://127.0.0.1/a?token=***]\n"),
              std::string::npos);
    EXPECT_NE(text.find("W: Cannot modify data of a running request"), std::string::npos);
    EXPECT_NE(text.find("W: Cannot modify headers of a running request"), std::string::npos);
    EXPECT_NE(text.find("File:"), std::string::npos);
    EXPECT_EQ(text.find("SECRETVALUE"), std::string::npos);

    // Callbacks can always be replaced.
    bool called = false;
    request.SetOnFinished([&](WebUtils::UrlResponsePtr) { called = true; });
    request.GetOnFinished()(nullptr);
    EXPECT_TRUE(called);
}

TEST(UrlResponse, HeadersAreExactNamesWithTheLastValueKept)
{
    auto response = MemoryResponse();
    EXPECT_EQ(response->GetState(), UrlResponse::PENDING);
    EXPECT_EQ(response->GetResponseCode(), 0);
    response->SetHeader("X-Rep", "1");
    response->SetHeader("X-Rep", "2");
    ASSERT_NE(response->GetHeader("X-Rep"), nullptr);
    EXPECT_STREQ(response->GetHeader("X-Rep"), "2");
    EXPECT_EQ(response->GetHeader("x-rep"), nullptr);
    EXPECT_EQ(response->GetHeader("Missing"), nullptr);
}

TEST(UrlResponse, JsonOnlyForJsonContentTypes)
{
    const struct
    {
        const char* name;
        const char* type;
        const char* body;
        bool parsed;
    } cases[] = {
        {"Content-Type", "application/json", "{\"a\":1}", true},
        {"Content-type", "application/json; charset=utf-8", "{\"a\":1}", true},
        {"content-type", "application/vnd.api+json", "{\"a\":1}", true},
        {"CONTENT-TYPE", "application/json", "{\"a\":1}", false},
        {"Content-Type", "text/json", "{\"a\":1}", false},
        {"Content-Type", "text/html", "{\"a\":1}", false},
        {nullptr, nullptr, "{\"a\":1}", false},
    };
    for (const auto& c : cases)
    {
        auto response = MemoryResponse(c.body);
        if (c.name != nullptr)
            response->SetHeader(c.name, c.type);
        const Json::Value value = response->GetJson();
        if (c.parsed)
        {
            ASSERT_TRUE(value.isObject()) << c.name << " " << c.type;
            EXPECT_EQ(value["a"].asInt(), 1);
        }
        else
        {
            EXPECT_TRUE(value.isNull()) << (c.name ? c.name : "(none)");
        }
    }

    auto empty = MemoryResponse("");
    empty->SetHeader("Content-Type", "application/json");
    EXPECT_TRUE(empty->GetJson().isNull());

    // Nesting past the JSON library's stack limit is an unreadable answer, not an exception.
    auto deep = MemoryResponse(std::string(5000, '[') + std::string(5000, ']'));
    deep->SetHeader("Content-Type", "application/json");
    Json::Value deepValue;
    EXPECT_NO_THROW(deepValue = deep->GetJson());
    EXPECT_TRUE(deepValue.isNull());
}

TEST(UrlResponse, BodyBytesFromMemoryAndNoneFromDisk)
{
    auto response = MemoryResponse(std::string("ab\0c", 4));
    const char* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(response->GetBody(data, size), 4u);
    EXPECT_EQ(std::string(data, size), std::string("ab\0c", 4));
    std::string text;
    ResponseBodyToString(response, text);
    EXPECT_EQ(text, std::string("ab\0c", 4));

    VeTest::TempDir dir;
    Qe::FileHandle file(std::make_unique<Qe::CFile>(dir / "body.bin", Qe::IFile::FILE_WRITE),
                        dir / "body.bin");
    ASSERT_TRUE(file.Valid());
    file.WriteString("xyz");
    auto onDisk = std::make_shared<UrlResponse>(file);
    EXPECT_EQ(onDisk->GetBody(data, size), 3u);
    EXPECT_EQ(data, nullptr);
    text = "stale";
    ResponseBodyToString(onDisk, text);
    EXPECT_EQ(text, "");
    ResponseBodyToString(nullptr, text);
    EXPECT_EQ(text, "");
}
