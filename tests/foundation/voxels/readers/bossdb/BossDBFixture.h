#pragma once
#include "FakeBossDB.h"
#include "foundation/voxels/readers/bossdb/BossDBReader.h"
#include "foundation/voxels/readers/bossdb/BossDBSettings.h"
#include "online/http/Service.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>

namespace BossDBTest
{
// Sent by the tests instead of the build's token; it must never reach the log.
inline const std::string kToken = "test-token-Q7vZ";

// A fake service, the reader's settings pointed at it with short waits, the log
// captured and assertion dialogs answered with Continue.
class BossDBFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static std::once_flag started;
        std::call_once(started,
                       []
                       {
                           // As the application starts it, with short network time-outs.
                           WebUtils::ConnectionSettings connection;
                           connection.m_connectTimeout = 2;
                           connection.m_timeout = 5;
                           WebUtils::Service::GetInstance().Init(3, connection);
                       });
    }

    void SetUp() override
    {
        BossDBSettings settings = BossDBSettings::Default();
        settings.apiEndpoint = fake.Endpoint();
        settings.accessToken = kToken;
        settings.requestTimeLimit = std::chrono::seconds(5);
        settings.retryPause = std::chrono::milliseconds(20);
        settings.cutoutAttempts = 3;
        BossDBSettings::Set(settings);
    }

    void TearDown() override
    {
        EXPECT_FALSE(log.Contains(kToken)) << "the access token reached the log";
        BossDBSettings::Set(BossDBSettings::Default());
    }

    static void Change(void (*edit)(BossDBSettings&))
    {
        BossDBSettings settings = BossDBSettings::Get();
        edit(settings);
        BossDBSettings::Set(settings);
    }

    // Opens "col"/"exp"/channel with the box at (10, 20, 30) of (100, 80, 20) voxels.
    void Open(BossDBReader& reader, const std::string& channel = "em")
    {
        reader.OpenExperiment("col", "exp", channel, glm::ivec3(10, 20, 30),
                              glm::ivec3(100, 80, 20));
    }

    FakeBossDB fake;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
};
} // namespace BossDBTest
