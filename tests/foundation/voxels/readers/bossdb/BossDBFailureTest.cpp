#include "BossDBFixture.h"
#include "foundation/voxels/readers/shared/ReaderExpectations.h"
#include "online/http/HttpTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <blosc.h>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace BossDBTest;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using HttpTest::Exchange;
using HttpTest::ReceivedRequest;

namespace
{
const std::vector<std::pair<std::string, std::string>> kJson = {
    {"Content-Type", "application/json"}};

bool IsCutout(const ReceivedRequest& request)
{
    return request.target.rfind("/v1/cutout/", 0) == 0;
}

class BossDBFailure : public BossDBFixture
{
protected:
    void SetUp() override
    {
        BossDBFixture::SetUp();
        fake.Publish({{"em", "uint16", 0}}, DefaultFrameJson());
        Open(reader);
    }

    // Positions of the log lines holding each text, in the order they came.
    std::vector<size_t> LogLines(const std::string& text) const
    {
        std::vector<size_t> lines;
        const Strings calls = log.Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].find(text) != std::string::npos)
                lines.push_back(i);
        return lines;
    }

    void ExpectRightVoxels(const Raster& raster, glm::ivec3 frameOffset)
    {
        ReaderTest::ExpectBoxVoxels(
            raster, frameOffset, glm::ivec3(1 << 30), 1,
            [](glm::ivec3 f, int) { return VoxelValue("em", f.x, f.y, f.z) & 0xFFFF; },
            [&](int x, int y, int z, int) { return RasterVoxel(raster, x, y, z); });
    }

    BossDBReader reader;
};
} // namespace

TEST_F(BossDBFailure, AFailedCutoutIsAskedAgainAfterThePause)
{
    Change([](BossDBSettings& s) { s.retryPause = 300ms; });
    std::atomic<int> calls{0};
    std::vector<std::chrono::steady_clock::time_point> times;
    std::mutex timesMutex;
    fake.SetHook(
        [&](const ReceivedRequest& request, Exchange& exchange)
        {
            if (!IsCutout(request))
                return false;
            {
                std::lock_guard<std::mutex> lock(timesMutex);
                times.push_back(std::chrono::steady_clock::now());
            }
            if (calls++ > 0)
                return false; // served normally
            exchange.Respond(400, R"({"detail": "no message member"})", kJson);
            return true;
        });

    const Raster raster = reader.ReadBlock(glm::ivec3(0), glm::ivec3(8, 8, 4), 0);
    ExpectRightVoxels(raster, glm::ivec3(10, 20, 30));

    const Strings targets = fake.CutoutTargets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], targets[1]);
    {
        std::lock_guard<std::mutex> lock(timesMutex);
        ASSERT_EQ(times.size(), 2u);
        EXPECT_GE(times[1] - times[0], 300ms);
    }
    const std::vector<size_t> reason = LogLines("Not connected to a network or bad request");
    const std::vector<size_t> retry = LogLines("BossDB request failed; retrying...");
    ASSERT_EQ(reason.size(), 1u);
    ASSERT_EQ(retry.size(), 1u);
    EXPECT_LT(reason[0], retry[0]);
}

TEST_F(BossDBFailure, ACutoutThatNeverSucceedsEndsAfterTheAttempts)
{
    fake.SetHook(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (!IsCutout(request))
                return false;
            exchange.Respond(500, R"({"message": "Database is down"})", kJson);
            return true;
        });
    const Raster raster = reader.ReadBlock(glm::ivec3(0), glm::ivec3(8), 0);
    EXPECT_FALSE(raster.Valid());
    EXPECT_EQ(fake.CutoutTargets().size(), 3u);
    EXPECT_EQ(LogLines("Database is down").size(), 3u);
    EXPECT_EQ(LogLines("BossDB request failed; retrying...").size(), 2u);
    EXPECT_EQ(LogLines("giving up").size(), 1u);
}

TEST_F(BossDBFailure, Code2000SplitsTheBoxIntoOctants)
{
    // Too large for the service: any box wider than 32 voxels.
    fake.SetHook(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            const std::optional<Cutout> cutout = ParseCutout(request.target);
            if (!cutout || cutout->size.x <= 32)
                return false;
            exchange.Respond(413, R"({"code": 2000, "message": "Cutout too large"})", kJson);
            return true;
        });
    reader.OpenExperiment("col", "exp", "em", glm::ivec3(0), glm::ivec3(64, 64, 16));
    const Raster raster = reader.ReadBlock(glm::ivec3(0), glm::ivec3(64, 64, 16), 0);
    ExpectRightVoxels(raster, glm::ivec3(0));

    const Strings targets = fake.CutoutTargets();
    ASSERT_EQ(targets.size(), 9u);
    std::vector<glm::ivec3> corners;
    for (size_t i = 1; i < targets.size(); ++i)
    {
        const Cutout cutout = *ParseCutout(targets[i]);
        EXPECT_EQ(cutout.size, glm::ivec3(32, 32, 8));
        corners.push_back(cutout.offset);
    }
    EXPECT_EQ(corners, (std::vector<glm::ivec3>{{0, 0, 0},
                                                {0, 0, 8},
                                                {0, 32, 0},
                                                {0, 32, 8},
                                                {32, 0, 0},
                                                {32, 0, 8},
                                                {32, 32, 0},
                                                {32, 32, 8}}));
    EXPECT_TRUE(LogLines("retrying").empty());
    EXPECT_TRUE(LogLines("Cutout too large").empty());
}

TEST_F(BossDBFailure, OddExtentsSplitWithoutLosingALayer)
{
    fake.SetHook(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            const std::optional<Cutout> cutout = ParseCutout(request.target);
            if (!cutout || cutout->size != glm::ivec3(5, 5, 1))
                return false;
            exchange.Respond(400, R"({"code": 2000})", kJson);
            return true;
        });
    const Raster raster = reader.ReadBlock(glm::ivec3(0), glm::ivec3(5, 5, 1), 0);
    ExpectRightVoxels(raster, glm::ivec3(10, 20, 30));
    Strings ranges;
    for (const std::string& target : fake.CutoutTargets())
    {
        const Cutout cutout = *ParseCutout(target);
        ranges.push_back(std::to_string(cutout.offset.x) + "+" + std::to_string(cutout.size.x) +
                         "," + std::to_string(cutout.offset.y) + "+" +
                         std::to_string(cutout.size.y) + "," + std::to_string(cutout.size.z));
    }
    // A z extent of 1 has no lower half: four octants.
    EXPECT_EQ(ranges,
              (Strings{"10+5,20+5,1", "10+2,20+2,1", "10+2,22+3,1", "12+3,20+2,1", "12+3,22+3,1"}));
}

TEST_F(BossDBFailure, SplittingEndsWhenTheServiceNeverAgrees)
{
    std::atomic<int> cutouts{0};
    fake.SetHook(
        [&](const ReceivedRequest& request, Exchange& exchange)
        {
            if (!IsCutout(request))
                return false;
            ++cutouts;
            exchange.Respond(400, R"({"code": 2000})", kJson);
            return true;
        });
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(16), 0).Valid());
    // The first octant of every level fails, so each level stops at its first octant.
    EXPECT_EQ(cutouts.load(), 4);
    EXPECT_EQ(LogLines("even after 3 splits").size(), 1u);

    // A single voxel cannot be split at all.
    cutouts = 0;
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(1), 0).Valid());
    EXPECT_EQ(cutouts.load(), 1);
}

// Answers whose body is not the box's voxels: each attempt is refused, none is taken.
TEST_F(BossDBFailure, BadCutoutBodiesAreRefused)
{
    const glm::ivec3 size(8, 4, 2);
    const std::string good = Blosc(BoxBytes("em", 2, glm::ivec3(10, 20, 30), size), 2);
    std::string lyingHeader = good;
    const uint32_t huge = 0x7FFFFF00u; // claims almost 2 GiB of voxels
    std::memcpy(&lyingHeader[4], &huge, 4);
    std::string longCbytes = good;
    const uint32_t cbytes = uint32_t(good.size() + 1000); // claims more than it holds
    std::memcpy(&longCbytes[12], &cbytes, 4);
    std::string damaged = good;
    for (size_t i = 16; i < damaged.size(); ++i)
        damaged[i] = char(damaged[i] ^ 0x5A);

    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"", "empty"},
        {"not blosc at all, just text", "text"},
        {good.substr(0, 10), "shorter than a header"},
        {good.substr(0, good.size() - 7), "cut short"},
        {lyingHeader, "a header claiming 2 GiB"},
        {longCbytes, "a header claiming more bytes than sent"},
        {Blosc(BoxBytes("em", 2, glm::ivec3(10, 20, 30), glm::ivec3(8, 4, 1)), 2), "half the box"},
        {Blosc(BoxBytes("em", 1, glm::ivec3(10, 20, 30), size), 1), "8-bit voxels"},
        {Blosc(std::string(4 * 8 * 4 * 2, 'x'), 4), "too many bytes"},
        {damaged, "damaged data"},
    };
    for (const auto& [body, what] : bodies)
    {
        SCOPED_TRACE(what);
        log.Clear();
        const size_t before = fake.CutoutTargets().size();
        fake.SetHook(
            [body = body](const ReceivedRequest& request, Exchange& exchange)
            {
                if (!IsCutout(request))
                    return false;
                exchange.Respond(200, body, {{"Content-Type", "application/blosc"}});
                return true;
            });
        const Raster raster = reader.ReadBlock(glm::ivec3(0), size, 0);
        // Damaged data may still decode to the right count of (wrong) bytes: blosc
        // has no checksum. Everything else is refused on every attempt.
        if (what == "damaged data" && raster.Valid())
            continue;
        EXPECT_FALSE(raster.Valid());
        EXPECT_EQ(fake.CutoutTargets().size() - before, 3u);
        EXPECT_EQ(LogLines("Unusable BossDB cut-out").size(), 3u);
    }
}

TEST_F(BossDBFailure, ASlowAnswerIsCancelledAtTheTimeLimit)
{
    Change(
        [](BossDBSettings& s)
        {
            s.requestTimeLimit = 400ms;
            s.cutoutAttempts = 2;
        });
    fake.SetHook(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (!IsCutout(request))
                return false;
            exchange.Sleep(60s); // ends early when the server stops
            return true;
        });
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_EQ(LogLines("BossDB request timed out after 0.4 s").size(), 2u);
    EXPECT_EQ(LogLines("retrying").size(), 1u);

    // The HTTP workers are free again: the next request is answered.
    fake.SetHook(nullptr);
    EXPECT_TRUE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
}

TEST_F(BossDBFailure, ATricklingAnswerIsCancelledAtTheTimeLimit)
{
    Change(
        [](BossDBSettings& s)
        {
            s.requestTimeLimit = 600ms;
            s.cutoutAttempts = 1;
        });
    fake.SetHook(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (!IsCutout(request))
                return false;
            // Headers, then one byte now and then: never idle long enough for the
            // connection's own inactivity limit.
            if (!exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"))
                return true;
            while (exchange.Send("x") && exchange.Sleep(100ms))
            {
            }
            return true;
        });
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_EQ(LogLines("timed out").size(), 1u);
}

TEST_F(BossDBFailure, SlowMetadataDoesNotHoldOpenUp)
{
    Change([](BossDBSettings& s) { s.requestTimeLimit = 300ms; });
    fake.SetHook(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target != "/v1/coord/frame/")
                return false;
            exchange.Sleep(60s);
            return true;
        });
    BossDBReader slow;
    Open(slow);
    EXPECT_EQ(LogLines("timed out").size(), 1u);
    EXPECT_EQ(slow.GetChannelNames(), Strings{"em"});
    EXPECT_EQ(slow.GetVoxelUnit(), "");
    EXPECT_EQ(slow.GetTotalSize(), glm::ivec3(0));
}

TEST_F(BossDBFailure, ClosedConnectionsAndCutBodiesAreFailures)
{
    const std::vector<std::pair<std::function<void(Exchange&)>, std::string>> answers = {
        {[](Exchange& exchange) { exchange.Close(); }, "closed without an answer"},
        {[](Exchange& exchange)
         {
             exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nonly a little");
             exchange.Close();
         },
         "body cut short"},
        {[](Exchange& exchange)
         {
             exchange.Send("garbage that is no HTTP\r\n\r\n");
             exchange.Close();
         },
         "no HTTP at all"},
    };
    for (const auto& [answer, what] : answers)
    {
        SCOPED_TRACE(what);
        log.Clear();
        const size_t before = fake.CutoutTargets().size();
        fake.SetHook(
            [answer = answer](const ReceivedRequest& request, Exchange& exchange)
            {
                if (!IsCutout(request))
                    return false;
                answer(exchange);
                return true;
            });
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
        // libcurl itself sends a request again once when a kept-alive connection
        // closes before any answer.
        EXPECT_GE(fake.CutoutTargets().size() - before, 3u);
        EXPECT_EQ(LogLines("Not connected to a network or bad request").size(), 3u);
        EXPECT_EQ(LogLines("giving up").size(), 1u);
    }
}

TEST_F(BossDBFailure, NoServiceListening)
{
    Change(
        [](BossDBSettings& s) {
            s.apiEndpoint =
                "http://127.0.0.1:" + std::to_string(HttpTest::ClosedLoopbackPort()) + "/v1";
        });
    BossDBReader lonely;
    EXPECT_TRUE(lonely.GetCollections().empty());
    EXPECT_EQ(LogLines("Not connected to a network or bad request").size(), 1u);
    // Reads of the reader opened before reach the same closed port.
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_EQ(LogLines("giving up").size(), 1u);
}
