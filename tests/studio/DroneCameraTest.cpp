// The studio camera: enabling, the core camera at the drone, the viewer too close, the
// vertical through the focus, the teleprompter carried along, the presenter seen in its
// picture, the last position kept in the settings, and a captured picture on the mirror
// panel (read back from the panel's texture and drawn through the image render).
#include "studio/DroneCamera.h"

#include "capture/DroneCaptureReciever.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/raster/Raster.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "studio/ImageRender.h"
#include "support/ConfigSandbox.h"
#include "support/gl/EngineScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
bool FiniteMatrix(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

void ExpectNearDrone(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

class DroneFakes : public DroneCameraServices, public ImageRenderServices
{
public:
    DroneFakes() : render(this) { world.Reset(); }
    std::unique_ptr<SceneNode> LoadModel(const std::string& path) override
    {
        loaded = path;
        return std::make_unique<SceneNode>("drone", true);
    }
    ImageRender* GetImageRender() override { return &render; }
    Qe::Camera* GetCamera() override { return &camera; }
    Qe::VRWorldTransform* GetVRWorldTransform() override { return &vr; }
    const StateSync::WorldState* GetWorldState() override { return &world; }
    GeometryRenderer* GetGeometryRenderer() override { return renderer; }
    bool ShouldUseVirtualDisplay() override { return true; }
    int GetNarrationState() override { return narration; }
    int GetClientState() override { return client; }
    bool IsCapturingMovie() override { return capturing; }
    std::optional<glm::vec3> GetProjectOrigin() override { return project; }
    void SetFakeHeadPosition(const glm::vec3& position) override { fakeHead = position; }
    std::shared_ptr<DroneCaptureReciever> CreateCaptureReceiver(const glm::ivec2& size) override
    {
        return std::make_shared<DroneCaptureReciever>(size);
    }
    void InstallCaptureReceiver(const std::shared_ptr<DroneCaptureReciever>& receiver) override
    {
        installed = receiver;
        ++installs;
    }
    void ResizeCaptureReceiver(DroneCaptureReciever& receiver, const glm::ivec2& size) override
    {
        receiver.SetSize(size);
    }
    Raster GetLastRaster() override { return raster; }
    glm::vec4 GetColorVariable(const std::string&) override
    {
        return glm::vec4(0.2f, 0.4f, 0.6f, 1.0f);
    }
    float GetUserAmplitude(int) override { return 4096.0f; }
    float GetCaptureAmplitude() override { return 2048.0f; }
    bool HasOwnAvatarModel() override { return ownAvatar; }
    glm::vec3 GetTeleprompterPosition() override { return teleprompter; }
    void SetTeleprompterPosition(const glm::vec3& position) override { teleprompter = position; }

    ImageRender render;
    Qe::Camera camera;
    Qe::VRWorldTransform vr;
    StateSync::WorldState world;
    GeometryRenderer* renderer = nullptr;
    int narration = 0, client = 0;
    bool capturing = false, ownAvatar = false;
    std::optional<glm::vec3> project;
    glm::vec3 fakeHead{0.0f}, teleprompter{0.0f};
    std::shared_ptr<DroneCaptureReciever> installed;
    int installs = 0;
    Raster raster;
    std::string loaded;
};

class Drone : public testing::Test
{
protected:
    void SetUp() override
    {
        ConfigManager::SetVec3Variable("lastDronePosition", glm::vec3(2.0f, 0.0f, 1.5f));
        services.vr.SetTrackedPoint(glm::vec3(0.0f, 0.0f, 1.6f));
    }
    std::shared_ptr<ImagePanel> Mirror()
    {
        return services.render.GetRendersOfSource(2).front().panel;
    }

    VeTest::ConfigSandbox config;
    DroneFakes services;
};
} // namespace

TEST_F(Drone, EnablingPutsTheCoreCameraAtTheDroneLookingAtTheHeadFromTheNextFrame)
{
    DroneCamera drone(&services);
    EXPECT_EQ(services.loaded, "models/DroneCamera/CameraModel.bdae");
    EXPECT_EQ(drone.GetDronePosition(), glm::vec3(2.0f, 0.0f, 1.5f)) << "the saved position";
    ASSERT_EQ(services.render.GetRendersOfSource(2).size(), 1u) << "the mirror panel";
    EXPECT_EQ(Mirror()->GetInteractiveObject(), nullptr);

    services.camera.SetPosition(glm::vec3(9.0f));
    drone.SetShouldEnableDrone();
    drone.Update();
    EXPECT_TRUE(drone.GetIsDroneEnabled());
    ASSERT_NE(services.installed, nullptr) << "its receiver renders the drone's view";
    EXPECT_EQ(drone.GetCaptureReceiver(), services.installed);
    EXPECT_EQ(services.camera.GetPosition(), glm::vec3(9.0f)) << "the first update only enables";
    EXPECT_FALSE(drone.GetNode()->m_visible);

    drone.SetCaptureSize({}); // zero sizes fall back to the default picture
    drone.Update();
    EXPECT_EQ(services.installed->GetSize(), glm::ivec2(870, 546));
    EXPECT_EQ(services.camera.GetPosition(), glm::vec3(2.0f, 0.0f, 1.5f));
    const glm::vec3 head(0.0f, 0.0f, 1.6f);
    ExpectNearDrone(services.camera.GetForward(),
                    glm::normalize(head - glm::vec3(2.0f, 0.0f, 1.5f)));
    EXPECT_EQ(drone.GetFocusPoint(), head);
    const glm::mat4 t = drone.GetTransform();
    EXPECT_EQ(drone.GetNode()->m_localMatrices.front(), t);
    ExpectNearDrone(glm::vec3(t[0]),
                    glm::normalize(glm::cross(glm::vec3(0, 0, 1), glm::vec3(t[2]))));
    ExpectNearDrone(glm::vec3(t[1]), glm::cross(glm::vec3(t[2]), glm::vec3(t[0])));
    drone.Update();
    EXPECT_TRUE(drone.GetNode()->m_visible);
    EXPECT_TRUE(Mirror()->GetVisible());

    // Enabling during a movie capture is refused; disabling installs no receiver.
    drone.SetDroneEnabled(false);
    EXPECT_EQ(services.installed, nullptr);
    services.capturing = true;
    drone.SetDroneEnabled(true);
    EXPECT_FALSE(drone.GetIsDroneEnabled());
}

TEST_F(Drone, AViewerWithinReachHidesTheModelNextFrameAndThePanelAtOnce)
{
    DroneCamera drone(&services);
    drone.SetDroneEnabled(true);
    drone.Update();
    ASSERT_TRUE(Mirror()->GetVisible());
    services.vr.SetTrackedPoint(glm::vec3(1.7f, 0.0f, 1.5f)); // 0.3 away
    drone.Update();
    EXPECT_TRUE(drone.GetIsViewerTooClose());
    EXPECT_FALSE(Mirror()->GetVisible());
    EXPECT_TRUE(drone.GetNode()->m_visible);
    drone.Update();
    EXPECT_FALSE(drone.GetNode()->m_visible);
    services.vr.SetTrackedPoint(glm::vec3(1.5f, 0.0f, 1.5f)); // 0.5 away
    drone.Update();
    EXPECT_TRUE(Mirror()->GetVisible());
}

TEST_F(Drone, OnTheVerticalThroughItsFocusTheDroneKeepsItsLastAxes)
{
    DroneCamera drone(&services);
    drone.SetDroneEnabled(true);
    drone.Update();
    const glm::mat4 before = drone.GetTransform();
    // Straight above the head, and at the head itself.
    for (const glm::vec3& at : {glm::vec3(0.0f, 0.0f, 3.0f), glm::vec3(0.0f, 0.0f, 1.6f)})
    {
        drone.SetDronePosition(at);
        drone.Update();
        const glm::mat4 t = drone.GetTransform();
        ASSERT_TRUE(FiniteMatrix(t));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(t[c], before[c]);
        EXPECT_EQ(glm::vec3(t[3]), at);
        EXPECT_TRUE(FiniteMatrix(drone.GetNode()->m_localMatrices.front()));
        EXPECT_FALSE(glm::any(glm::isnan(services.camera.GetForward())));
        EXPECT_FALSE(glm::any(glm::isnan(Mirror()->GetPosition())));
    }
    EXPECT_FALSE(DroneCamera::Frame(glm::vec3(0, 0, 3), glm::vec3(0, 0, 2)).has_value());
}

TEST_F(Drone, MovingTheDroneCarriesTheTeleprompterAtItsDistance)
{
    DroneCamera drone(&services);
    drone.SetFocusPoint(glm::vec3(0.0f, 0.0f, 1.5f));
    services.teleprompter = glm::vec3(2.0f, 0.5f, 1.5f); // 0.5 to the drone's side
    drone.SetDronePosition(glm::vec3(0.0f, 2.0f, 1.5f)); // a quarter turn round the focus
    EXPECT_EQ(drone.GetDronePosition(), glm::vec3(0.0f, 2.0f, 1.5f));
    EXPECT_NEAR(glm::distance(services.teleprompter, drone.GetDronePosition()), 0.5f, 1e-5f);
    ExpectNearDrone(services.teleprompter, glm::vec3(-0.5f, 2.0f, 1.5f));
    // A position that is not a number is refused.
    drone.SetDronePosition(glm::vec3(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(drone.GetDronePosition(), glm::vec3(0.0f, 2.0f, 1.5f));
}

TEST_F(Drone, ThePresentersHeadOrAvatarIsInThePicture)
{
    VeTest::EngineScene scene{16, 16}; // the head's face texture
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    VeTest::AddGeneratedResources();
    GeometryRenderer renderer;
    services.renderer = &renderer;
    DroneCamera drone(&services);
    drone.SetDroneEnabled(true);
    drone.Update();
    EXPECT_FALSE(drone.GetShouldDrawAvatarMesh());
    EXPECT_FALSE(renderer.GetVertices().empty()) << "the geometric head is drawn";
    renderer.Clear(false);
    services.ownAvatar = true;
    drone.Update();
    EXPECT_TRUE(drone.GetShouldDrawAvatarMesh());
    EXPECT_FLOAT_EQ(drone.GetAvatarMouthOpen(), 0.5f) << "slot 0's amplitude / 8192";
    EXPECT_TRUE(renderer.GetVertices().empty());
    services.client = 2; // in a session the microphone moves the mouth
    drone.Update();
    EXPECT_FLOAT_EQ(drone.GetAvatarMouthOpen(), 0.25f);
}

TEST_F(Drone, TheLastPositionIsSavedAndAPositionThatIsNotANumberFallsBack)
{
    {
        DroneCamera drone(&services);
        drone.SetDronePosition(glm::vec3(3.0f, -1.0f, 2.0f));
    }
    EXPECT_EQ(ConfigManager::GetVec3Variable("lastDronePosition"), glm::vec3(3.0f, -1.0f, 2.0f));
    ConfigManager::SetVec3Variable("lastDronePosition",
                                   glm::vec3(std::numeric_limits<float>::infinity(), 0.0f, 0.0f));
    DroneCamera drone(&services);
    EXPECT_EQ(drone.GetDronePosition(), glm::vec3(0.0f, 1.5f, 0.0f)) << "the shipped default";
}

TEST_F(Drone, ACapturedPictureShowsOnTheMirrorPanel)
{
    constexpr int kSize = 64;
    VeTest::EngineScene scene{kSize, kSize};
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    VeTest::AddGeneratedResources();
    GeometryRenderer renderer;
    renderer.LoadShaders();
    services.renderer = &renderer;
    services.vr.SetTrackedPoint(glm::vec3(0.0f, 0.0f, 1.5f));
    // A 4 x 4 RGBA picture, every texel its own colour.
    auto bytes = std::shared_ptr<uint8_t[]>(new uint8_t[64]);
    for (int i = 0; i < 16; ++i)
    {
        bytes[size_t(4 * i)] = uint8_t(40 + 12 * i);
        bytes[size_t(4 * i + 1)] = uint8_t(200 - 10 * i);
        bytes[size_t(4 * i + 2)] = 90;
        bytes[size_t(4 * i + 3)] = 255;
    }
    services.raster = Raster::ConstructFromData(Raster::RGBA8, glm::ivec3(4, 4, 1), bytes);
    DroneCamera drone(&services);
    drone.SetDroneEnabled(true);
    drone.Update();
    renderer.Clear(false); // the head
    const std::shared_ptr<ImagePanel> panel = Mirror();
    ASSERT_NE(panel->GetTexture(), nullptr);
    EXPECT_EQ(panel->GetPixelSize(), glm::vec2(4.0f, 4.0f));
    // The texture holds the picture as captured.
    auto& gl = OpenGL::Get();
    std::vector<uint8_t> texels(64);
    panel->GetTexture()->Bind(0);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    panel->GetTexture()->Unbind();
    EXPECT_EQ(0, std::memcmp(texels.data(), bytes.get(), 64));

    // Drawn: seen from behind the drone, the panel's middle shows the picture.
    const std::array<glm::vec3, 4> c = ImageRender::Corners(*panel);
    const glm::vec3 middle = 0.25f * (c[0] + c[1] + c[2] + c[3]);
    const glm::vec3 forward(drone.GetTransform()[2]);
    Qe::Camera eye;
    eye.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    eye.SetPosition(middle - 0.12f * forward);
    eye.LookAt(middle);
    eye.SetPerspective(60.0f, 1.0f);
    eye.SetClipPlanes(0.01f, 10.0f);
    eye.UpdateProjectionMatrix();
    gl.ClearDepth(1.0);
    gl.DepthMask(GL_TRUE);
    Qe::FBO target;
    ASSERT_EQ(target.Init(kSize, kSize, true, false, true, true), 0);
    target.Bind();
    gl.Viewport(0, 0, kSize, kSize);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    services.render.Update();
    renderer.DrawStandalone(eye);
    target.BindForRead();
    const std::vector<VeTest::RGBA8> pixels = VeTest::ReadPixels(0, 0, kSize, kSize);
    // The picture is an sRGB texture: the panel draws its decoded (linear) values into
    // this plain target.
    const auto linear = [](int v)
    {
        const double c = v / 255.0;
        return int(
            std::lround(255.0 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4))));
    };
    int picture = 0;
    for (const VeTest::RGBA8& p : pixels)
        for (int i = 0; i < 16; ++i)
            if (std::abs(p.r - linear(40 + 12 * i)) <= 3 &&
                std::abs(p.g - linear(200 - 10 * i)) <= 3 && std::abs(p.b - linear(90)) <= 3)
            {
                ++picture;
                break;
            }
    EXPECT_GT(picture, 200) << "the picture's texels fill the panel";
}
