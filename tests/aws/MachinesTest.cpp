#include "aws/EC2Handler.h"
#include "aws/SSMHandler.h"

#include "CloudPeer.h"
#include "online/OnlineTestSupport.h"
#include "online/UserAuthenticator.h"

#include <sstream>

using HttpTest::JsonAnswer;

namespace
{
const char* const kFirstSecret = "first-secret-FIXTURE";
const char* const kRenewedSecret = "renewed-secret-FIXTURE";

std::string LoginAnswer(const std::string& keyId, const std::string& secret,
                        const std::string& role)
{
    Json::Value answer(Json::objectValue);
    answer["user_token"] = "tok-abc.123";
    answer["user_token_expiration"] = "2030-01-01T00:00:00.000Z";
    answer["user_email"] = "user@example.org";
    answer["aws_key_id"] = keyId;
    answer["aws_key_secret"] = secret;
    answer["aws_session_token"] = "SESSION-" + keyId;
    answer["aws_role_id"] = role;
    return Json::writeString(Json::StreamWriterBuilder(), answer);
}

class Machines : public OnlineTest::Sandboxed
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OnlineTest::Peer().Ready()) << OnlineTest::Peer().Error();
        ASSERT_TRUE(m_cloud.Ready());
        Json::Value services(Json::objectValue);
        services["login"] = OnlineTest::Peer().Url("/api");
        ConfigManager::SetStringVariable("serviceBaseUrls",
                                         Json::writeString(Json::StreamWriterBuilder(), services));
        Json::Value endpoints(Json::objectValue);
        endpoints["ec2"] = m_cloud.Url();
        endpoints["ssm"] = m_cloud.Url();
        ConfigManager::SetStringVariable("cloudEndpoints",
                                         Json::writeString(Json::StreamWriterBuilder(), endpoints));
        SignIn("AKIDFIRST", kFirstSecret, "a:b:c");
    }

    void SignIn(const std::string& keyId, const std::string& secret, const std::string& role)
    {
        OnlineTest::Peer().SetAnswers(
            {{"POST /api/login/", JsonAnswer(200, LoginAnswer(keyId, secret, role))},
             {"POST /api/loginWithToken/",
              JsonAnswer(200, LoginAnswer("AKIDRENEWED", kRenewedSecret, role))}});
        ASSERT_EQ(m_auth.LogIn({"user@example.org", "pw", false}), 0);
    }

    // Both keys verify; the first one has run out.
    CloudTest::CloudPeer m_cloud{std::string("{\"AKIDFIRST\": \"") + kFirstSecret +
                                     "\", \"AKIDRENEWED\": \"" + kRenewedSecret +
                                     "\", \"AKIDOTHER\": \"other\"}",
                                 "AKIDFIRST"};
    UserAuthenticator m_auth;
};
} // namespace

TEST_F(Machines, ExpiredCredentialsAreRenewedAndTheListFollowsEveryPage)
{
    EC2Handler machines(&m_auth);
    machines.SetCredentials();
    const EC2Handler::InstanceDetailsList list = machines.DescribeInstances();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].instanceID, "i-1");
    EXPECT_EQ(list[0].instanceState, "running");
    EXPECT_EQ(list[1].instanceState, "stopped");
    EXPECT_EQ(list[2].instanceID, "i-3");
    EXPECT_EQ(list[2].instanceState, "pending");

    const std::vector<Json::Value> sent = m_cloud.Requests();
    ASSERT_EQ(sent.size(), 3u);
    for (const Json::Value& r : sent)
    {
        EXPECT_TRUE(r["verified"].asBool());
        EXPECT_EQ(r["form"]["Filter.1.Name"].asString(), "tag:UserID");
        EXPECT_EQ(r["form"]["Filter.1.Value.1"].asString(), "c");
    }
    // The repeat after the renewal goes out with the new key, then the second page.
    EXPECT_EQ(sent[0]["key"].asString(), "AKIDFIRST");
    EXPECT_EQ(sent[1]["key"].asString(), "AKIDRENEWED");
    EXPECT_FALSE(sent[1]["form"].isMember("NextToken"));
    EXPECT_EQ(sent[2]["form"]["NextToken"].asString(), "page-2");

    EXPECT_TRUE(machines.StartInstance("i-2"));
    EXPECT_TRUE(machines.StopInstance("i-1"));
    const std::vector<Json::Value> changes = m_cloud.Requests();
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[3]["form"]["Action"].asString(), "StartInstances");
    EXPECT_EQ(changes[3]["form"]["InstanceId.1"].asString(), "i-2");
    EXPECT_EQ(changes[4]["form"]["Action"].asString(), "StopInstances");
}

TEST_F(Machines, FailuresAreLoggedAndNothingGoesOutWithoutCredentials)
{
    EC2Handler machines(&m_auth);
    EXPECT_TRUE(machines.DescribeInstances().empty());
    machines.SetCredentials();
    machines.ClearCredentials();
    EXPECT_TRUE(machines.DescribeInstances().empty());
    EXPECT_FALSE(machines.StartInstance("i-1"));
    EXPECT_TRUE(m_cloud.Requests().empty());
    EXPECT_TRUE(m_log.Contains("EC2 error describing instances: No cloud credentials"));
    EXPECT_TRUE(m_log.Contains("EC2 error starting instance i-1: No cloud credentials"));

    // A refusal of another kind is not renewed.
    SignIn("AKIDOTHER", "wrong secret", "whole");
    machines.SetCredentials();
    EXPECT_FALSE(machines.StopInstance("i-9"));
    const std::vector<Json::Value> sent = m_cloud.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0]["verified"].asBool());
    EXPECT_TRUE(m_log.Contains("EC2 error starting instance i-9: no"));
}

TEST_F(Machines, RemoteCommandsCarryTheirParametersAndAreNeverLogged)
{
    SSMHandler commands(&m_auth);
    commands.SetCredentials();
    const std::string command = "Get-ChildItem C:\\secret-FIXTURE-command";
    EXPECT_TRUE(commands.SendPowerShellCommand("i-1", command, ""));
    EXPECT_TRUE(commands.SendPowerShellCommand("i-2", "dir", "C:\\work"));
    const std::vector<Json::Value> sent = m_cloud.Requests();
    // The first command's credentials had run out: renewed and sent again once.
    ASSERT_EQ(sent.size(), 3u);
    for (const Json::Value& r : sent)
    {
        EXPECT_TRUE(r["verified"].asBool());
        EXPECT_EQ(r["target"].asString(), "AmazonSSM.SendCommand");
        EXPECT_EQ(r["json"]["DocumentName"].asString(), "AWS-RunPowerShellScript");
    }
    EXPECT_EQ(sent[1]["key"].asString(), "AKIDRENEWED");
    EXPECT_EQ(sent[1]["json"]["InstanceIds"][0].asString(), "i-1");
    EXPECT_EQ(sent[1]["json"]["Parameters"]["commands"][0].asString(), command);
    EXPECT_FALSE(sent[1]["json"]["Parameters"].isMember("workingDirectory"));
    EXPECT_EQ(sent[2]["json"]["Parameters"]["workingDirectory"][0].asString(), "C:\\work");
    EXPECT_FALSE(m_log.Contains("secret-FIXTURE-command"));

    commands.ClearCredentials();
    EXPECT_FALSE(commands.SendPowerShellCommand("i-1", command, ""));
    EXPECT_EQ(m_cloud.Requests().size(), 3u);
    EXPECT_TRUE(m_log.Contains("SSM error running PowerShell command: No cloud credentials"));
    EXPECT_FALSE(m_log.Contains("secret-FIXTURE-command"));
}
