// The DVID slice tool in the engine, held by a simulated hand, against a DVID server on the
// loopback: the trigger places the slice at the tip with the cut plane beside it, holding
// the pad hides it, the menu sets the slice size, and damaged answers show nothing; with an
// attached project, bound or current, the slice and its cut plane stay the DVID project's.
#include "support/ToolSession.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "foundation/voxels/readers/dvid/DVIDGrabber.h"
#include "foundation/voxels/readers/dvid/FakeDVID.h"
#include "menustates/MenuStateMachine.h"
#include "online/http/HttpTestUtil.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "toolchain/tools/dvidslicetool/DVIDSliceToolLogic.h"
#include "toolchain/tools/dvidslicetool/DVIDSliceToolMenuHandler.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/Texture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>

namespace
{
constexpr int kPrimary = 1;
DVIDTest::FakeDVID* g_fake = nullptr;

std::filesystem::path MakeDVIDProject(const std::filesystem::path& folder)
{
    OctreeTest::Source source;
    source.size = glm::ivec3(32);
    source.dataType = ProjectIO::UINT8;
    ProjectIO::Project project = OctreeTest::Convert(folder, source, glm::ivec3(16), 1);
    ProjectIO::DBAccessor store = project.GetDBAccessor();
    store.SetNamedValue<std::string>("dvid_server", g_fake->Address());
    store.SetNamedValue<std::string>("dvid_uuid", "abc123");
    store.SetNamedValue<std::string>("dvid_datatypename", "grayscale");
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    return path;
}

glm::vec3 Vec(const float (&v)[3])
{
    return glm::vec3(v[0], v[1], v[2]);
}

class DVIDSliceToolSession : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_fake = new DVIDTest::FakeDVID("abc123", "grayscale", glm::dvec3(1.0));
        VeTest::ToolSessionOptions options;
        options.makeProject = MakeDVIDProject;
        s_session = new VeTest::ToolSession(options);
        if (!s_session->Ready())
            return;
        s_session->SelectTool(kPrimary, "DVIDSliceTool");
        s_session->GetCore().GetMenuStateMachine()->SetTool(true, "DVIDSliceTool");
        s_session->Frames(1);
    }
    static void TearDownTestSuite()
    {
        delete s_session;
        s_session = nullptr;
        delete g_fake;
        g_fake = nullptr;
    }
    void SetUp() override
    {
        if (!S().Ready())
            GTEST_SKIP() << S().SkipReason();
        ASSERT_NE(Grabber(), nullptr);
        ASSERT_TRUE(Grabber()->IsConfigured());
        ASSERT_NE(S().Find<DVIDSliceToolLogic>(kPrimary), nullptr);
        g_fake->SetMode(DVIDTest::Mode::Serve);
    }
    static VeTest::ToolSession& S() { return *s_session; }
    DVIDGrabber* Grabber() { return S().Project()->GetDVIDGrabber(); }
    ITransformation& Placement() { return *S().Project()->GetTransformation(); }
    // The slice's texture, one byte per pixel.
    std::vector<uint8_t> Texture(int width, int height)
    {
        auto& gl = OpenGL::Get();
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        Grabber()->GetTexture()->Bind(0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        Grabber()->GetTexture()->Unbind();
        return pixels;
    }
    // Runs frames until the grabber shows a slice of that width (bounded).
    bool WaitForWidth(int width)
    {
        return HttpTest::WaitUntil(
            [&]
            {
                S().Frames(1);
                return Grabber()->GetDescriptor().width == width;
            });
    }
    // Places the slice with a trigger click of the hand at a point inside the volume.
    void PlaceAt(const glm::vec3& projectPoint)
    {
        const glm::vec3 world = Placement().LocalToWorld(projectPoint);
        S().Pose(kPrimary, S().ToTracking(world) + glm::vec3(0.0f, 0.0f, 0.07f));
        S().Click(kPrimary, Qe::VR::IController::Trigger);
    }

    static VeTest::ToolSession* s_session;
};
VeTest::ToolSession* DVIDSliceToolSession::s_session = nullptr;
} // namespace

TEST_F(DVIDSliceToolSession, TheTriggerPlacesTheSliceAtTheTipWithTheCutPlaneBesideIt)
{
    ConfigManager::SetIntVariable("sliceSizeR", 24);
    ConfigManager::SetIntVariable("sliceDistR", 10);
    PlaceAt(glm::vec3(16.0f));
    ASSERT_TRUE(WaitForWidth(24));
    EXPECT_TRUE(Grabber()->IsEnabled());
    EXPECT_TRUE(Grabber()->IsPinned());
    const DVIDGrabber::SliceDescriptor& shown = Grabber()->GetDescriptor();
    const glm::vec3 tip = Placement().WorldToLocal(S().ExpectedTip(kPrimary));
    const glm::vec3 u = Vec(shown.columnAxis), v = Vec(shown.rowAxis), n = Vec(shown.normal);
    // Unit axes at right angles; the origin half a slice along each in-plane axis from the tip.
    EXPECT_NEAR(glm::length(u), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::length(v), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(u, v), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(u, n), 0.0f, 1e-5f);
    const glm::vec3 offset = Vec(shown.center) - tip;
    EXPECT_NEAR(glm::dot(offset, u), 12.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(offset, v), 12.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(offset, n), 0.0f, 1e-3f);
    EXPECT_EQ(shown.height, 24);
    // The cut plane faces against the slice's normal, 0.1 world units (in project units) in
    // front of its origin.
    OctreeDriver* octree = S().Project()->GetOctree();
    const std::vector<glm::vec4> planes = octree->GetCutPlaneList();
    ASSERT_LT(size_t(octree->GetCutplaneIndex()), planes.size());
    const glm::vec4 plane = planes[size_t(octree->GetCutplaneIndex())];
    EXPECT_NEAR(glm::dot(glm::vec3(plane), -n), 1.0f, 1e-4f);
    const float k = 0.1f / Placement().GetScale();
    const glm::vec3 beside = Vec(shown.center) + n * k;
    EXPECT_NEAR(glm::dot(glm::vec3(plane), beside) + plane.w, 0.0f, 1e-2f * k);
    ConfigManager::SetIntVariable("sliceSizeR", 256);
    ConfigManager::SetIntVariable("sliceDistR", 0);
}

TEST_F(DVIDSliceToolSession, HoldingThePadHidesTheSliceWithOnePulseAndItsReleaseFreesIt)
{
    ConfigManager::SetIntVariable("sliceSizeR", 20);
    PlaceAt(glm::vec3(12.0f));
    ASSERT_TRUE(WaitForWidth(20));
    ASSERT_TRUE(Grabber()->IsEnabled());
    const size_t before = S().Pulses(kPrimary).size();
    S().Press(kPrimary, Qe::VR::IController::Touchpad);
    S().SetFrameSeconds(0.1);
    S().Frames(8);
    EXPECT_TRUE(Grabber()->IsEnabled()); // 0.9 s
    S().Frames(4);                       // past 1.2 s
    S().SetFrameSeconds(1.0 / 90.0);
    EXPECT_FALSE(Grabber()->IsEnabled());
    const std::vector<uint16_t> pulses = S().Pulses(kPrimary);
    ASSERT_EQ(pulses.size(), before + 1);
    EXPECT_EQ(pulses.back(), 500);
    S().Release(kPrimary, Qe::VR::IController::Touchpad);
    EXPECT_FALSE(Grabber()->IsPinned());
    ConfigManager::SetIntVariable("sliceSizeR", 256);
}

TEST_F(DVIDSliceToolSession, DamagedAnswersShowNothing)
{
    ConfigManager::SetIntVariable("sliceSizeR", 18);
    PlaceAt(glm::vec3(10.0f));
    ASSERT_TRUE(WaitForWidth(18));
    // The served plane of the fake's volume, whose voxels differ from their neighbours.
    const std::vector<uint8_t> served = Texture(18, 18);
    EXPECT_NE(std::count(served.begin(), served.end(), uint8_t(0)), std::ptrdiff_t(served.size()));
    int width = 18;
    for (DVIDTest::Mode mode :
         {DVIDTest::Mode::Malformed, DVIDTest::Mode::Oversized, DVIDTest::Mode::Fail})
    {
        g_fake->SetMode(mode);
        const int before = g_fake->PlaneRequests();
        width += 2;
        ConfigManager::SetIntVariable("sliceSizeR", width);
        PlaceAt(glm::vec3(14.0f));
        ASSERT_TRUE(HttpTest::WaitUntil(
            [&]
            {
                S().Frames(1);
                return g_fake->PlaneRequests() > before;
            }));
        // The place is taken, but nothing of the answer is shown: an empty image.
        ASSERT_TRUE(WaitForWidth(width)) << int(mode);
        EXPECT_EQ(Texture(width, width), std::vector<uint8_t>(size_t(width * width), 0))
            << int(mode);
    }
    ConfigManager::SetIntVariable("sliceSizeR", 256);
}

TEST_F(DVIDSliceToolSession, TheMenuStoresTheHandsSliceSize)
{
    auto* menu = S().Find<DVIDSliceToolMenuHandler>(kPrimary);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->GetMenuRoot(), nullptr);
    Qe::BasicEvents::GUIAction event;
    event.action = "slice_size";
    event.valueA = 511.7f;
    menu->OnEvent(event);
    EXPECT_EQ(ConfigManager::GetIntVariable("sliceSizeR"), 511);
    auto* label = dynamic_cast<Label*>(menu->GetMenuRoot()->FindChild("slice_size_value"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), " 511 ");
    event.valueA = std::numeric_limits<float>::quiet_NaN();
    menu->OnEvent(event);
    EXPECT_EQ(ConfigManager::GetIntVariable("sliceSizeR"), 511);
    ConfigManager::SetIntVariable("sliceSizeR", 256);
}

TEST_F(DVIDSliceToolSession, TheShownSliceIsDrawnWhereItWasPlaced)
{
    ConfigManager::SetIntVariable("sliceSizeR", 24);
    PlaceAt(glm::vec3(16.0f));
    ASSERT_TRUE(WaitForWidth(24));
    const DVIDGrabber::SliceDescriptor& shown = Grabber()->GetDescriptor();
    const glm::vec3 centre = Placement().LocalToWorld(Vec(shown.center));
    const glm::vec3 eye = S().ToTracking(centre) + glm::vec3(0.0f, 0.4f, 0.3f);
    S().LookAt(eye, S().ToTracking(centre));
    const glm::ivec2 size(96, 96);
    const Raster with = S().Picture(size, "dvid-slice-shown");
    const glm::vec3 at = S().PicturePixel(centre, size);
    Grabber()->SetEnabled(false);
    S().Frames(1);
    const Raster without = S().Picture(size, "dvid-slice-hidden");
    Grabber()->SetEnabled(true);
    ASSERT_TRUE(with.Valid() && without.Valid());
    ASSERT_GT(at.z, 0.0f);
    const int x = int(at.x), y = int(at.y);
    ASSERT_TRUE(x >= 2 && y >= 2 && x < size.x - 2 && y < size.y - 2) << x << " " << y;
    const uint8_t* a = with.GetScanLinePtr(y, 0, false) + 3 * x;
    const uint8_t* b = without.GetScanLinePtr(y, 0, false) + 3 * x;
    // The slice is grey (one channel of the served plane) and covers what lay behind it.
    EXPECT_NEAR(int(a[0]), int(a[1]), 2);
    EXPECT_NEAR(int(a[1]), int(a[2]), 2);
    EXPECT_GT(std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
                  std::abs(int(a[2]) - int(b[2])),
              6)
        << int(a[0]) << "," << int(a[1]) << "," << int(a[2]) << " vs " << int(b[0]) << ","
        << int(b[1]) << "," << int(b[2]);
    ConfigManager::SetIntVariable("sliceSizeR", 256);
}

namespace
{
// The DVID project with another one attached to it and bound.
class DVIDSliceTwoProjects : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    static void SetUpTestSuite()
    {
        g_fake = new DVIDTest::FakeDVID("abc123", "grayscale", glm::dvec3(1.0));
    }
    static void TearDownTestSuite()
    {
        delete g_fake;
        g_fake = nullptr;
    }
    void SetUp() override
    {
        VeTest::ToolSessionOptions options = VeTest::WithProjects(GetParam());
        options.makeProject = MakeDVIDProject;
        m_session = std::make_unique<VeTest::ToolSession>(options);
        if (!m_session->Ready())
            GTEST_SKIP() << m_session->SkipReason();
        ASSERT_EQ(m_session->Current(),
                  GetParam().attachedCurrent ? m_session->Attached() : m_session->Project());
        m_session->SelectTool(kPrimary, "DVIDSliceTool");
        m_session->Frames(1);
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

// The slice is the bound DVID project's, placed in that project's frame, and the cut plane
// beside it is that project's; the attached project's cut planes stay as they were.
TEST_P(DVIDSliceTwoProjects, TheSliceAndItsCutPlaneAreTheBoundProjects)
{
    VeTest::ToolSession& s = *m_session;
    DVIDGrabber* grabber = s.Project()->GetDVIDGrabber();
    ASSERT_NE(grabber, nullptr);
    ASSERT_TRUE(grabber->IsConfigured());
    OctreeDriver* attachedOctree = s.Attached()->GetOctree();
    ASSERT_NE(attachedOctree, nullptr);
    const std::vector<glm::vec4> attachedPlanes = attachedOctree->GetCutPlaneList();
    ConfigManager::SetIntVariable("sliceSizeR", 24);
    ITransformation& placement = *s.Project()->GetTransformation();
    const glm::vec3 world = placement.LocalToWorld(glm::vec3(16.0f));
    s.Pose(kPrimary, s.ToTracking(world) + glm::vec3(0.0f, 0.0f, 0.07f));
    s.Click(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_TRUE(HttpTest::WaitUntil(
        [&]
        {
            s.Frames(1);
            return grabber->GetDescriptor().width == 24;
        }));
    EXPECT_TRUE(grabber->IsEnabled());
    const DVIDGrabber::SliceDescriptor& shown = grabber->GetDescriptor();
    const glm::vec3 tip = placement.WorldToLocal(s.ExpectedTip(kPrimary));
    const glm::vec3 offset = Vec(shown.center) - tip;
    EXPECT_NEAR(glm::dot(offset, Vec(shown.columnAxis)), 12.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(offset, Vec(shown.rowAxis)), 12.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(offset, Vec(shown.normal)), 0.0f, 1e-3f);
    OctreeDriver* octree = s.Project()->GetOctree();
    const std::vector<glm::vec4> planes = octree->GetCutPlaneList();
    ASSERT_LT(size_t(octree->GetCutplaneIndex()), planes.size());
    EXPECT_NEAR(glm::dot(glm::vec3(planes[size_t(octree->GetCutplaneIndex())]), -Vec(shown.normal)),
                1.0f, 1e-4f);
    EXPECT_EQ(attachedOctree->GetCutPlaneList(), attachedPlanes);
    ConfigManager::SetIntVariable("sliceSizeR", 256);
}

INSTANTIATE_TEST_SUITE_P(Projects, DVIDSliceTwoProjects, VeTest::AttachedSessionProjects(),
                         VeTest::SessionProjectsName);
