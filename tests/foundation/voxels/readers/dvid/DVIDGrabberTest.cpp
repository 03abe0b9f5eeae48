#include "foundation/voxels/readers/dvid/DVIDGrabber.h"
#include "FakeDVID.h"
#include "foundation/voxels/readers/dvid/DVIDImageSource.h"
#include "online/http/HttpTestUtil.h"
#include "online/http/Service.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace DVIDTest;

namespace
{
class DVIDGrabberTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartHttpService(); }

    void SetUp() override
    {
        ASSERT_TRUE(scene.Valid()) << scene.Error();
        store = ProjectIO::DBAccessor::Open(dir / "p_meta", true);
        ASSERT_TRUE(store.IsOpen());
    }

    // The settings of the current experiment pointed at the fake server.
    void Configure()
    {
        store.SetNamedValue<std::string>("dvid_server", fake.Address());
        store.SetNamedValue<std::string>("dvid_uuid", "abc123");
        store.SetNamedValue<std::string>("dvid_datatypename", "grayscale");
    }

    // Runs the grabber's frame until its slice is the one asked for (bounded).
    bool WaitForSlice(DVIDGrabber& grabber, const DVIDGrabber::SliceDescriptor& d)
    {
        return HttpTest::WaitUntil(
            [&]
            {
                grabber.Update(0.016f);
                const auto& shown = grabber.GetDescriptor();
                return shown.width == d.width && shown.center[0] == d.center[0] &&
                       shown.center[1] == d.center[1] && shown.center[2] == d.center[2];
            });
    }

    // The grabber's texture read back (rows of width bytes).
    std::vector<uint8_t> TextureImage(DVIDGrabber& grabber, int width, int height)
    {
        auto& gl = OpenGL::Get();
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        grabber.GetTexture()->Bind(0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        grabber.GetTexture()->Unbind();
        return pixels;
    }

    static DVIDGrabber::SliceDescriptor Slice(glm::vec3 center, int width, int height,
                                              glm::vec3 u = {1, 0, 0}, glm::vec3 v = {0, 1, 0},
                                              glm::vec3 normal = {0, 0, 1})
    {
        DVIDGrabber::SliceDescriptor d;
        for (int i = 0; i < 3; ++i)
        {
            d.center[i] = center[i];
            d.normal[i] = normal[i];
            d.columnAxis[i] = u[i];
            d.rowAxis[i] = v[i];
        }
        d.width = width;
        d.height = height;
        return d;
    }

    VeTest::EngineScene scene{64, 64};
    VeTest::TempDir dir;
    ProjectIO::DBAccessor store;
    FakeDVID fake{"abc123", "grayscale", glm::dvec3(1.0)};
    VeTest::LogCapture log;
};
} // namespace

TEST_F(DVIDGrabberTest, UnconfiguredGrabberIgnoresRequests)
{
    static_assert(sizeof(DVIDGrabber::SliceDescriptor) == 56);
    auto grabber = DVIDGrabber::Create();
    EXPECT_FALSE(grabber->IsEnabled());
    EXPECT_FALSE(grabber->IsPinned());
    grabber->LoadSettings(store); // all three settings empty
    EXPECT_FALSE(grabber->IsConfigured());
    EXPECT_EQ(grabber->GetImageSource(), nullptr);
    grabber->RequestSlice(Slice({10, 10, 10}, 8, 8));
    grabber->Update(0.016f);
    EXPECT_EQ(grabber->GetDescriptor().width, 0);
    // The initial image is 4 x 4 black.
    EXPECT_EQ(TextureImage(*grabber, 4, 4), std::vector<uint8_t>(16, 0));
    // Drawing a disabled grabber changes no GL state.
    auto& gl = OpenGL::Get();
    gl.Enable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    grabber->Draw(nullptr, nullptr);
    EXPECT_TRUE(gl.IsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(gl.IsEnabled(GL_BLEND));
    gl.Disable(GL_BLEND);
    gl.Disable(GL_CULL_FACE);
    EXPECT_TRUE(fake.Requests().empty());
}

// The settings of the current experiment configure the grabber; a slice arrives as the
// texture (odd width included) and is drawn between its three corners.
TEST_F(DVIDGrabberTest, SliceArrivesAsTextureAndIsDrawn)
{
    Configure();
    auto grabber = DVIDGrabber::Create();
    grabber->LoadSettings(store);
    ASSERT_TRUE(grabber->IsConfigured());
    ASSERT_NE(grabber->GetImageSource(), nullptr);
    EXPECT_EQ(grabber->GetImageSource()->GetConfig().serverAddress, fake.Address());
    EXPECT_EQ(grabber->GetImageSource()->GetConfig().userName, "anonymous");

    // The centre is truncated toward zero for the request: (10.9, -3.7, 5.0) asks for
    // (10, -3, 5).
    const DVIDGrabber::SliceDescriptor odd = Slice({10.9f, -3.7f, 5.0f}, 5, 3);
    grabber->RequestSlice(odd);
    ASSERT_TRUE(WaitForSlice(*grabber, odd)) << log.Text();
    EXPECT_EQ(TextureImage(*grabber, 5, 3), ExpectedPlane(5, 3, {10, -3, 5}, {1, 0, 0}, {0, 1, 0}));
    const auto requests = fake.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.back().target.find("/arb/8.0000_-4.0000_5.0000/12.0000_-4.0000_5.0000/"),
              std::string::npos)
        << requests.back().target;

    // A slice 2 units ahead of the camera covering the middle of the view: corners at
    // c -+ (w/2) u -+ (h/2) v.
    const DVIDGrabber::SliceDescriptor square =
        Slice({0, 0, -2}, 4, 4, {0.5f, 0, 0}, {0, -0.5f, 0});
    // The fake's volume is sampled at the truncated centre (0, 0, -2).
    ASSERT_TRUE(grabber->GetImageSource() != nullptr);
    grabber->RequestSlice(square);
    ASSERT_TRUE(WaitForSlice(*grabber, square)) << log.Text();
    grabber->SetEnabled(true);
    Qe::Camera camera = VeTest::FrontCamera();
    scene.Bind();
    scene.Clear(1, 0, 0, 1);
    auto& gl = OpenGL::Get();
    gl.Enable(GL_CULL_FACE);
    grabber->Draw(&camera, nullptr);
    EXPECT_FALSE(gl.IsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
    const auto pixels = scene.Pixels(); // rows from the bottom
    const auto at = [&](float x, float y)
    { return pixels[size_t(int(y * 64) * 64 + int(x * 64))]; };
    // The corners are (-1, 1), (1, 1), (-1, -1) at z = -2: the middle half of the view.
    // Inside, the slice is grey; outside, the red clear colour stays.
    const VeTest::RGBA8 centre = at(0.5f, 0.5f);
    EXPECT_EQ(centre.r, centre.g);
    EXPECT_EQ(centre.g, centre.b);
    EXPECT_EQ(at(0.1f, 0.5f), (VeTest::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(at(0.5f, 0.9f), (VeTest::RGBA8{255, 0, 0, 255}));
    const VeTest::RGBA8 inside = at(0.3f, 0.7f);
    EXPECT_EQ(inside.r, inside.b) << int(inside.r) << " " << int(inside.g);
}

// Only the newest request matters: while a slow fetch runs, later requests replace the
// one waiting; each depth step is taken from the slice shown.
TEST_F(DVIDGrabberTest, OnlyTheNewestWaitingRequestIsFetched)
{
    Configure();
    auto grabber = DVIDGrabber::Create();
    grabber->LoadSettings(store);
    const DVIDGrabber::SliceDescriptor first = Slice({20, 20, 20}, 4, 4);
    grabber->RequestSlice(first);
    ASSERT_TRUE(WaitForSlice(*grabber, first));
    const int before = fake.PlaneRequests();

    fake.SetMode(Mode::Slow);
    fake.SetPause(std::chrono::milliseconds(400));
    grabber->RequestSlice(Slice({30, 20, 20}, 4, 4)); // runs (slowly)
    ASSERT_TRUE(HttpTest::WaitUntil([&] { return fake.PlaneRequests() == before + 1; }));
    grabber->SetSliceDepth(1); // waits: depth 21 from the slice shown
    grabber->SetSliceDepth(1); // replaces it: again depth 21, not 22
    fake.SetMode(Mode::Serve);
    DVIDGrabber::SliceDescriptor last = first;
    last.center[2] = 21;
    ASSERT_TRUE(WaitForSlice(*grabber, last)) << log.Text();
    EXPECT_EQ(fake.PlaneRequests(), before + 2);
    EXPECT_EQ(TextureImage(*grabber, 4, 4),
              ExpectedPlane(4, 4, {20, 20, 21}, {1, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(grabber->GetSliceNormal(), glm::vec3(0, 0, 1));
}

// A failed fetch still replaces the slice (with an empty image); the grabber goes at
// once when let go, even with a fetch waiting for a slow server.
TEST_F(DVIDGrabberTest, FailedFetchesAndReleaseDuringAFetch)
{
    Configure();
    auto grabber = DVIDGrabber::Create();
    grabber->LoadSettings(store);
    fake.SetMode(Mode::Malformed);
    const DVIDGrabber::SliceDescriptor d = Slice({20, 20, 20}, 4, 2);
    grabber->RequestSlice(d);
    ASSERT_TRUE(WaitForSlice(*grabber, d));
    EXPECT_EQ(TextureImage(*grabber, 4, 2), std::vector<uint8_t>(8, 0));
    EXPECT_TRUE(log.Contains("is not a PNG image"));

    fake.SetMode(Mode::Slow);
    fake.SetPause(std::chrono::seconds(60));
    const int planes = fake.PlaneRequests();
    grabber->RequestSlice(Slice({21, 20, 20}, 4, 2));
    ASSERT_TRUE(HttpTest::WaitUntil([&] { return fake.PlaneRequests() == planes + 1; }));
    std::weak_ptr<DVIDGrabber> weak = grabber;
    grabber.reset();
    EXPECT_TRUE(weak.expired());
    fake.Stop();
}
