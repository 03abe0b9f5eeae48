#include "configsettings/detail/VariableConfigurations.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <thread>
#include <xxhash.h>

TEST(VariableConfigurations, KeyIsTheSeededXxh32OfTheNameBytes)
{
    const std::string name = "demoMode";
    EXPECT_EQ(VariableConfigurations::Key(name), XXH32(name.data(), name.size(), 0x01234567u));
    EXPECT_NE(VariableConfigurations::Key(name), XXH32(name.data(), name.size(), 0));
    EXPECT_NE(VariableConfigurations::Key("demoMode"), VariableConfigurations::Key("demomode"));
}

TEST(VariableConfigurations, EachTypeHoldsItsOwnVariableOfAName)
{
    VariableConfigurations store;
    store.SetBool("x", true);
    store.SetInt("x", 7);
    store.SetFloat("x", 0.25f);
    store.SetVec2("x", {1, 2});
    store.SetVec3("x", {1, 2, 3});
    store.SetVec4("x", {1, 2, 3, 4});
    store.SetQuat("x", glm::quat(0.5f, 0.5f, 0.5f, 0.5f));
    store.SetMat3("x", glm::mat3(3.0f));
    store.SetMat4("x", glm::mat4(4.0f));
    store.SetString("x", "text");

    EXPECT_TRUE(store.GetBool("x"));
    EXPECT_EQ(store.GetInt("x"), 7);
    EXPECT_EQ(store.GetFloat("x"), 0.25f);
    EXPECT_EQ(store.GetVec2("x"), glm::vec2(1, 2));
    EXPECT_EQ(store.GetVec3("x"), glm::vec3(1, 2, 3));
    EXPECT_EQ(store.GetVec4("x"), glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(store.GetQuat("x"), glm::quat(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(store.GetMat3("x"), glm::mat3(3.0f));
    EXPECT_EQ(store.GetMat4("x"), glm::mat4(4.0f));
    EXPECT_EQ(store.GetString("x"), "text");

    const auto maps = store.Snapshot();
    EXPECT_EQ(maps.VariableCount(), 10u);
    EXPECT_EQ(maps.names.size(), 1u);
    EXPECT_EQ(maps.names.at(VariableConfigurations::Key("x")), "x");
}

TEST(VariableConfigurations, AbsentNamesAreAbsentAndReadAsZero)
{
    VariableConfigurations store;
    store.SetInt("Level", 3);
    EXPECT_EQ(store.Find<int32_t>("level"), std::nullopt) << "names are case-sensitive";
    EXPECT_EQ(store.Find<bool>("Level"), std::nullopt) << "types do not share variables";
    EXPECT_EQ(store.GetInt("level"), 0);
    EXPECT_EQ(store.GetVec3("nothing"), glm::vec3(0));
    EXPECT_EQ(store.GetString("nothing"), "");

    store.SetInt("Level", 4);
    EXPECT_EQ(store.Find<int32_t>("Level"), 4) << "a set overwrites";
}

TEST(VariableConfigurations, NullNamesAreReportedNotFollowed)
{
    VeTest::LogCapture log;
    VariableConfigurations store;
    store.SetBool(nullptr, true);
    EXPECT_FALSE(store.GetBool(nullptr));
    EXPECT_EQ(store.Snapshot().VariableCount(), 0u);
    EXPECT_TRUE(log.Contains("E: "));
    EXPECT_TRUE(log.Contains("File:"));
}

TEST(VariableConfigurations, MergeOverwritesOrOnlyFillsGaps)
{
    VariableConfigurations store;
    store.SetInt("kept", 1);
    VariableConfigurations::Maps incoming;
    incoming.Put<int32_t>("kept", 100);
    incoming.Put<int32_t>("added", 2);
    incoming.Put<std::string>("kept", "other type");

    store.Merge(incoming, true);
    EXPECT_EQ(store.GetInt("kept"), 1);
    EXPECT_EQ(store.GetInt("added"), 2);
    EXPECT_EQ(store.GetString("kept"), "other type");

    store.Merge(incoming);
    EXPECT_EQ(store.GetInt("kept"), 100);

    store.Clear();
    EXPECT_EQ(store.Snapshot().VariableCount(), 0u);
    EXPECT_TRUE(store.Snapshot().names.empty());
}

TEST(VariableConfigurations, ConcurrentSetsReadsAndSnapshotsStayConsistent)
{
    VariableConfigurations store;
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&store, t]
            {
                const std::string own = "thread" + std::to_string(t);
                for (int i = 0; i < kRounds; ++i)
                {
                    store.SetInt(own.c_str(), i);
                    store.SetVec3("shared", glm::vec3(float(i)));
                    const glm::vec3 shared = store.GetVec3("shared");
                    EXPECT_EQ(shared.x, shared.z) << "a value is never read half-written";
                    if (i % 100 == 0)
                    {
                        const auto maps = store.Snapshot();
                        EXPECT_EQ(maps.names.size(), maps.VariableCount());
                    }
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(store.GetInt(("thread" + std::to_string(t)).c_str()), kRounds - 1);
    }
}
