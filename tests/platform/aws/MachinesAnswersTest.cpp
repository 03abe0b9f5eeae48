#include "platform/aws/MachinesApi.h"

#include "configsettings/ConfigManager.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "support/ConfigSandbox.h"

#include <gtest/gtest.h>

TEST(MachinesAnswers, PagesAndCommandAnswersAreCheckedBeforeTheyAreTaken)
{
    const struct
    {
        std::string xml;
        bool read;
        size_t instances;
        std::string token;
    } pages[] = {
        {"<DescribeInstancesResponse><reservationSet><item><instancesSet><item><instanceId>i-1"
         "</instanceId><instanceState><name>running</name></instanceState></item></instancesSet>"
         "</item></reservationSet><nextToken>t2</nextToken></DescribeInstancesResponse>",
         true, 1, "t2"},
        {"<DescribeInstancesResponse><reservationSet/></DescribeInstancesResponse>", true, 0, ""},
        {"<DescribeInstancesResponse><reservationSet><item><instancesSet><item><instanceState>"
         "<name>running</name></instanceState></item></instancesSet></item></reservationSet>"
         "</DescribeInstancesResponse>",
         false, 0, ""},
        {"<Response><Errors><Error><Code>AuthFailure</Code></Error></Errors></Response>", false, 0,
         ""},
        {"<DescribeInstancesResponse><reservationSet>", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : pages)
    {
        std::vector<CloudApi::MachineInstance> instances;
        std::string token;
        std::string reason;
        EXPECT_EQ(CloudApi::ReadInstancesPage(c.xml, instances, token, reason), c.read) << c.xml;
        if (c.read)
        {
            EXPECT_EQ(instances.size(), c.instances) << c.xml;
            EXPECT_EQ(token, c.token) << c.xml;
        }
    }
    const struct
    {
        std::string json;
        bool read;
    } commands[] = {
        {R"({"Command": {"CommandId": "c-1"}})", true},
        {R"({"Command": {"CommandId": 7}})", false},
        {R"({"Command": "c-1"})", false},
        {R"([])", false},
        {"not json", false},
    };
    for (const auto& c : commands)
    {
        std::string id;
        std::string reason;
        EXPECT_EQ(CloudApi::ReadSendCommandAnswer(c.json, id, reason), c.read) << c.json;
    }
}

TEST(MachinesAnswers, ARepeatedContinuationTokenEndsTheListing)
{
    WebUtils::Service::GetInstance().Init(2, WebUtils::ConnectionSettings(5, 20));
    VeTest::ConfigSandbox config;
    HttpTest::TestHttpServer server(
        [](const HttpTest::ReceivedRequest&, HttpTest::Exchange& e)
        {
            e.Respond(200, "<DescribeInstancesResponse><reservationSet/><nextToken>same"
                           "</nextToken></DescribeInstancesResponse>");
        });
    ConfigManager::SetStringVariable("cloudEndpoints", "{\"ec2\": \"" + server.Url("") + "\"}");
    std::vector<CloudApi::MachineInstance> instances;
    const CloudApi::Outcome outcome =
        CloudApi::DescribeInstances({"AKID", "secret", ""}, "c", instances);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.errorMessage.find("repeats its continuation token"), std::string::npos);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(instances.empty());
}
