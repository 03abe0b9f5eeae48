#include "foundation/voxels/readers/dvid/DVIDImageSource.h"
#include "FakeDVID.h"
#include "online/http/HttpTestUtil.h"
#include "online/http/Service.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace DVIDTest;

namespace
{
class DVIDImageSourceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartHttpService(); }

    DVIDConfig Config(std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        DVIDConfig config;
        config.serverAddress = fake.Address();
        config.uuid = "abc123";
        config.dataInstance = "grayscale";
        config.requestTimeLimit = limit;
        return config;
    }

    FakeDVID fake{"abc123", "grayscale", glm::dvec3(2.0, 2.0, 2.0)};
    VeTest::LogCapture log;
};
} // namespace

// Planes come resampled from the known volume, through voxel coordinates scaled by the
// instance's voxel size: straight and oblique, of odd and even sizes.
TEST_F(DVIDImageSourceTest, PlanesMatchTheVolume)
{
    DVIDImageSource source(Config());
    struct Case
    {
        int width;
        int height;
        glm::ivec3 center;
        glm::dvec3 u;
        glm::dvec3 v;
    };
    const Case cases[] = {
        {16, 8, {100, 100, 7}, {1, 0, 0}, {0, 1, 0}},    // xy
        {5, 3, {40, 20, 30}, {0, 0, 1}, {1, 0, 0}},      // zx, odd sizes
        {12, 9, {50, 60, 70}, {0.6, 0.8, 0}, {0, 0, 1}}, // oblique
        {7, 7, {10, 10, 10}, {2, 0, 0}, {0, 0, -2}},     // two voxels per pixel
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> image(size_t(c.width) * size_t(c.height), 0xEE);
        ASSERT_TRUE(source.RetrieveArbitraryImage(c.width, c.height, c.center, c.u, c.v,
                                                  image.data(), 0, false))
            << log.Text();
        EXPECT_EQ(image, ExpectedPlane(c.width, c.height, c.center, c.u, c.v)) << c.width;
    }
    EXPECT_EQ(source.GetVoxelSize(), glm::dvec3(2.0));

    const auto requests = fake.Requests();
    ASSERT_EQ(requests.size(), 5u); // the description once, then one request per plane
    EXPECT_EQ(requests[0].target, "/api/node/abc123/grayscale/info?u=anonymous");
    // Real-world coordinates of the top left, top right and bottom left pixels, the
    // pixel size, PNG.
    EXPECT_EQ(requests[1].target,
              "/api/node/abc123/grayscale/arb/184.0000_192.0000_14.0000/214.0000_192.0000_"
              "14.0000/184.0000_206.0000_14.0000/2.000000/png?u=anonymous");
}

// The kit's argument rules: refused before anything is asked of the server.
TEST_F(DVIDImageSourceTest, ArgumentsOutsideTheRulesAreRefused)
{
    DVIDImageSource source(Config());
    std::vector<uint8_t> image(16, 7);
    EXPECT_FALSE(source.RetrieveArbitraryImage(4, 4, {0, 0, 0}, {1, 0, 0}, {0.5, 1, 0},
                                               image.data(), 0, false));
    EXPECT_FALSE(source.RetrieveArbitraryImage(4, 4, {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, image.data(),
                                               0, false));
    EXPECT_FALSE(source.RetrieveArbitraryImage(0, 4, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, image.data(),
                                               0, false));
    EXPECT_FALSE(source.RetrieveArbitraryImage(4, 4, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, image.data(),
                                               1, false));
    EXPECT_EQ(image, std::vector<uint8_t>(16, 7));
    EXPECT_TRUE(fake.Requests().empty());
    EXPECT_TRUE(log.Contains("not perpendicular"));
}

// Failing, malformed and slow answers and a server that is gone: the fetch fails with
// the reason logged and the buffer as it was; the next answer that is good is used.
TEST_F(DVIDImageSourceTest, BadAnswersLeaveTheBufferAndAreReported)
{
    // Time-limited requests under load need room: only the slow answer gets a short
    // limit (a source of its own).
    DVIDImageSource source(Config(std::chrono::seconds(10)));
    DVIDImageSource impatient(Config(std::chrono::milliseconds(300)));
    const std::vector<uint8_t> untouched(12, 9);
    struct Case
    {
        Mode mode;
        DVIDImageSource* source;
        const char* reason;
    };
    fake.SetPause(std::chrono::seconds(5));
    const Case cases[] = {
        {Mode::Fail, &source, "the server answered 500"},
        {Mode::Malformed, &source, "is not a PNG image"},
        // An answer's header may claim any size: checked before the pixels are allocated.
        {Mode::Oversized, &source, "not a PNG image of the 4 x 3 plane asked for"},
        {Mode::Slow, &impatient, "no answer within 300 ms"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        fake.SetMode(c.mode);
        std::vector<uint8_t> image = untouched;
        EXPECT_FALSE(c.source->RetrieveArbitraryImage(4, 3, {5, 5, 5}, {1, 0, 0}, {0, 1, 0},
                                                      image.data(), 0, false));
        EXPECT_EQ(image, untouched);
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
    }
    fake.SetMode(Mode::Serve);
    std::vector<uint8_t> image = untouched;
    EXPECT_TRUE(source.RetrieveArbitraryImage(4, 3, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}, image.data(),
                                              0, false));
    EXPECT_EQ(image, ExpectedPlane(4, 3, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}));

    fake.Stop();
    log.Clear();
    image = untouched;
    EXPECT_FALSE(source.RetrieveArbitraryImage(4, 3, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}, image.data(),
                                               0, false));
    EXPECT_EQ(image, untouched);
    EXPECT_TRUE(log.Contains("DVID plane of")) << log.Text();
}

// An owner that goes does not wait for a slow server.
TEST_F(DVIDImageSourceTest, CancelAllEndsAFetchUnderWay)
{
    DVIDImageSource source(Config(std::chrono::seconds(60)));
    std::vector<uint8_t> image(12);
    ASSERT_TRUE(source.RetrieveArbitraryImage(4, 3, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}, image.data(),
                                              0, false));
    fake.SetMode(Mode::Slow);
    fake.SetPause(std::chrono::seconds(60));
    bool result = true;
    std::thread fetch(
        [&]
        {
            result = source.RetrieveArbitraryImage(4, 3, {5, 5, 5}, {1, 0, 0}, {0, 1, 0},
                                                   image.data(), 0, false);
        });
    ASSERT_TRUE(HttpTest::WaitUntil([&] { return fake.PlaneRequests() == 2; }));
    source.CancelAll();
    fetch.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.Contains("its owner is going"));
    fake.Stop();
}
