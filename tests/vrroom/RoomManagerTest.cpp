#include "vrroom/RoomManager.h"

#include "configsettings/ConfigManager.h"
#include "generated/support/CSharpCallback.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "materialmanager/MaterialFactory.h"
#include "multiplayer/MirrorMode.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "support/ConfigSandbox.h"
#include "support/gl/EngineScene.h"
#include "support/gl/GLCallCounter.h"
#include "support/gl/ShippedText.h"
#include "vrroom/RoomServices.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using Block = StateSync::WorldStateBlock;

class FakeRoomServices : public RoomServices
{
public:
    const StateSync::WorldState* GetWorldState() const override { return &world; }
    int GetClientState() const override { return clientState; }
    int GetNarrationState() const override { return narrationState; }
    bool HasOpenProject() const override { return project; }
    bool IsCapturing() const override { return false; }
    Qe::IMaterialFactory* GetMaterialFactory() const override { return factory; }
    const Qe::Camera* GetCamera() const override { return &camera; }
    GeometryRenderer* GetGeometryRenderer() const override { return renderer; }
    glm::vec4 GetColorVariable(const std::string&) const override { return glm::vec4(0, 1, 0, 1); }
    void ShowProgressBar(bool shown) override { hudBar = shown; }
    void SetProgress(float fraction) override { hudProgress = fraction; }
    RoomManager* GetRoom() const override { return room; }

    StateSync::WorldState world;
    int clientState = 0;
    int narrationState = 0;
    bool project = false;
    Qe::IMaterialFactory* factory = nullptr;
    Qe::Camera camera;
    bool hudBar = false;
    float hudProgress = 0.0f;
    RoomManager* room = nullptr;
    GeometryRenderer* renderer = nullptr;
};

// Records what the room hands the host.
class RecordingCallback : public CSharpCallback
{
public:
    void PerformVoidCallback() override { ++calls; }
    void PerformVoidCallbackStringArg(const std::string& text) override { texts.push_back(text); }
    void PerformVoidCallbackFloatArg(float value) override { values.push_back(value); }
    int calls = 0;
    std::vector<std::string> texts;
    std::vector<float> values;
};

class RoomManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        VeTest::AddGeneratedResources();
        m_scene = std::make_unique<VeTest::EngineScene>(64, 64);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        VeTest::LoadShippedText();
        m_factory.LoadMaterialList();
        ConfigManager::SetIntVariable("skyboxID", 0);
        ConfigManager::SetBoolVariable("useAutoRoomBrightness", true);
        m_services.world.Reset();
        m_services.factory = &m_factory;
        m_services.camera = VeTest::FrontCamera();
        m_services.room = &m_room;
        m_room.Init(&m_services);
    }
    void TearDown() override { TextEngine::Instance().Free(); }

    // A session in which the peers' world state holds these room values.
    void Share(uint8_t furniture, uint8_t chairs)
    {
        m_services.clientState = 2;
        m_services.world.Set<uint8_t>(Block::FurnitureSettingID, furniture);
        m_services.world.Set<uint8_t>(Block::ChairCount, chairs);
    }

    static glm::vec3 At(const glm::mat4& m) { return glm::vec3(m[3]); }

    // The proxies' light on a flat part: sky 0.3 plus sun 0.8 along (1, 0, 1).
    static constexpr float kLitFromAbove = 0.3f + 0.8f * 0.70710678f; // faces +z or +x
    static constexpr float kSkyOnly = 0.3f;                           // faces +y or -y
    static constexpr float kFullyLit = 1.0f;
    // The pixel (the target stores linear values) of a part of the authored display colour
    // under that light, at the room's brightness.
    static VeTest::RGBA8 Expected(const glm::vec3& authored, float light, float brightness = 1.0f)
    {
        const auto channel = [&](float c)
        {
            const float v = std::pow(c, 2.2f) * std::pow(brightness, 2.2f) * light;
            return uint8_t(std::lround(std::min(v, 1.0f) * 255.0f));
        };
        return {channel(authored.r), channel(authored.g), channel(authored.b), 255};
    }
    // Seen from `from` towards `to`, the room (no furniture) drawn into the 64 x 64 target.
    std::vector<VeTest::RGBA8> DrawRoom(const glm::vec3& from, const glm::vec3& to,
                                        const glm::vec3& up)
    {
        Qe::Camera& camera = m_services.camera;
        camera.SetUp(up);
        camera.SetPosition(from);
        camera.LookAt(to);
        camera.SetPerspective(30.0f, 1.0f);
        camera.SetClipPlanes(0.1f, 20.0f);
        camera.UpdateProjectionMatrix();
        m_scene->Bind();
        m_scene->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        auto& gl = OpenGL::Get();
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
        RenderQueue queue;
        queue.Add(m_room.GetNode()).Draw(&camera);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_CULL_FACE);
        return m_scene->Pixels();
    }
    // The middle of a picture, where the camera looks.
    static VeTest::RGBA8 Middle(const std::vector<VeTest::RGBA8>& picture)
    {
        return picture[32 * 64 + 32];
    }
    // The way a chair's sitter looks: its -x axis.
    static glm::vec3 Facing(const glm::mat4& m) { return -glm::vec3(m[0]); }

    // The brightness of a plain room proxy (display value) and of the TV's.
    float WallLevel()
    {
        SceneNode* wall = m_room.GetNode() ? m_room.GetNode()->FindByName("wall_nx") : nullptr;
        return wall ? std::pow(wall->m_renderProxies.front().GetColor().r, 1.0f / 2.2f) : -1.0f;
    }

    std::vector<VeTest::RGBA8> TVPixels()
    {
        Qe::FBO* buffer = m_room.GetDisplayBuffer();
        int width = 0, height = 0;
        buffer->GetSize(width, height);
        buffer->BindForRead();
        std::vector<VeTest::RGBA8> pixels = VeTest::ReadPixels(0, 0, width, height);
        m_scene->Bind();
        return pixels;
    }
    static int Lit(const std::vector<VeTest::RGBA8>& pixels)
    {
        int lit = 0;
        for (const VeTest::RGBA8& p : pixels)
            lit += p.r > 128 && p.g > 128 && p.b > 128;
        return lit;
    }

    VeTest::SettingsRestore m_settings;
    std::unique_ptr<VeTest::EngineScene> m_scene;
    MaterialFactory m_factory;
    FakeRoomServices m_services;
    RoomManager m_room;
};

TEST_F(RoomManagerTest, InitFindsTheRoomsNamedNodes)
{
    SceneNode* room = m_room.GetNode();
    ASSERT_TRUE(room);
    ASSERT_EQ(m_room.GetTVNodes().size(), 1u);
    EXPECT_EQ(m_room.GetTVNodes().front()->m_name, "TV");
    EXPECT_EQ(m_room.GetMinWalkingArea(), glm::vec3(-1.5f, -1.5f, 0.0f));
    EXPECT_EQ(m_room.GetMaxWalkingArea(), glm::vec3(1.5f, 1.5f, 0.0f));
    for (SceneNode* furniture : {m_room.GetTable(), m_room.GetRoundTable(), m_room.GetChair()})
    {
        ASSERT_TRUE(furniture);
        EXPECT_FALSE(furniture->m_visible);
    }
    for (const char* light : {"Object004", "Object006", "Object011"})
        EXPECT_TRUE(room->FindByName(light)->m_renderProxies.front().m_fullyLit) << light;
    // Skybox 0: the windows are open.
    EXPECT_TRUE(room->FindByName("wall_px002")->m_visible);
    EXPECT_FALSE(room->FindByName("wall_px001")->m_visible);
    m_room.HideWindows(true);
    EXPECT_FALSE(room->FindByName("wall_px002")->m_visible);
    EXPECT_TRUE(room->FindByName("wall_px001")->m_visible);
}

TEST_F(RoomManagerTest, TheRoomsBoxHoldsItsSeatsAndNotWhatLiesAboveTheCeilingOrPastTheWalls)
{
    for (const glm::vec3& inside :
         {glm::vec3(0.0f, -1.2f, 1.6f), glm::vec3(0.0f, 0.25f, 1.4f), glm::vec3(1.4f, 1.4f, 0.1f)})
        EXPECT_TRUE(m_room.Encloses(inside)) << inside.x << " " << inside.y << " " << inside.z;
    for (const glm::vec3& outside : {glm::vec3(0.0f, 0.25f, 3.14f), glm::vec3(0.0f, -8.0f, 1.6f),
                                     glm::vec3(8.0f, 0.0f, 1.6f), glm::vec3(0.0f, 0.0f, -1.0f)})
        EXPECT_FALSE(m_room.Encloses(outside)) << outside.x << " " << outside.y << " " << outside.z;
    // A room without its model hides nothing, wherever the camera stands.
    RoomManager bare;
    EXPECT_TRUE(bare.Encloses(glm::vec3(0.0f, 0.0f, 100.0f)));
}

TEST_F(RoomManagerTest, TheRoomIsDrawnInItsAuthoredColoursAndDimsWithTheLights)
{
    ASSERT_TRUE(m_room.GetNode());
    struct View
    {
        const char* name;
        glm::vec3 from, to, up;
        glm::vec3 authored;
        float light;
    };
    const View views[] = {
        {"the floor, from below the ceiling",
         {0.5f, -2.0f, 2.5f},
         {0.5f, -2.0f, 0.0f},
         {0, 1, 0},
         {0.45f, 0.36f, 0.28f},
         kLitFromAbove},
        {"the -x wall",
         {0.0f, 0.0f, 1.2f},
         {-4.0f, 0.0f, 1.2f},
         {0, 0, 1},
         {0.82f, 0.80f, 0.76f},
         kLitFromAbove},
        {"the -y wall",
         {0.0f, 0.0f, 1.2f},
         {0.0f, -4.0f, 1.2f},
         {0, 0, 1},
         {0.82f, 0.80f, 0.76f},
         kSkyOnly},
        {"a cabinet under the TV",
         {-1.3f, 1.0f, 0.25f},
         {-1.3f, 4.0f, 0.25f},
         {0, 0, 1},
         {0.30f, 0.30f, 0.32f},
         kSkyOnly},
        {"a ceiling light, fully lit",
         {-2.4f, -0.8f, 1.0f},
         {-2.4f, -0.8f, 3.0f},
         {0, 1, 0},
         {1.0f, 0.98f, 0.92f},
         kFullyLit},
    };
    for (const float brightness : {1.0f, 0.4f})
    {
        m_room.SetBrightness(brightness);
        for (const View& v : views)
        {
            // Everything but the TV dims, the lights too.
            const VeTest::RGBA8 expected = Expected(v.authored, v.light, brightness);
            const VeTest::RGBA8 seen = Middle(DrawRoom(v.from, v.to, v.up));
            EXPECT_NEAR(seen.r, expected.r, 1) << v.name << " at " << brightness;
            EXPECT_NEAR(seen.g, expected.g, 1) << v.name << " at " << brightness;
            EXPECT_NEAR(seen.b, expected.b, 1) << v.name << " at " << brightness;
        }
    }
}

TEST_F(RoomManagerTest, ChairsStandAroundTheChosenTable)
{
    struct Case
    {
        uint8_t mode;
        int count;
        std::vector<glm::vec2> chairs;
    };
    const float r = 1.3f;
    auto onCircle = [r](float degrees)
    {
        const float a = glm::radians(degrees);
        return glm::vec2(r * std::sin(a), -r * std::cos(a));
    };
    const Case cases[] = {
        {1, 5, {{-2, -1}, {-1, -1}, {0, -1}, {-2, 1}, {-1, 1}}},
        {1, 1, {{-2, -1}}},
        {1, 0, {}},
        {2, 3, {onCircle(0), onCircle(30), onCircle(60)}},
        {3, 7, {{0, -1}, {0, 1}}},
    };
    for (const Case& c : cases)
    {
        m_room.SetTableSeating(c.mode);
        m_room.SetChairCount(c.count);
        m_room.Update(0.0f);
        const std::vector<glm::mat4> chairs = m_room.GetChairTransforms();
        ASSERT_EQ(chairs.size(), c.chairs.size()) << int(c.mode) << " " << c.count;
        EXPECT_EQ(m_room.GetChair()->m_localMatrices.size(), chairs.size());
        EXPECT_EQ(m_room.GetChair()->m_visible, c.mode == 3 || c.count != 0);
        EXPECT_EQ(m_room.GetTable()->m_visible, c.mode == 1);
        EXPECT_EQ(m_room.GetRoundTable()->m_visible, c.mode == 2);
        for (size_t i = 0; i < chairs.size(); ++i)
        {
            const glm::vec3 at = At(chairs[i]);
            EXPECT_NEAR(at.x, c.chairs[i].x, 1e-5f) << int(c.mode) << " chair " << i;
            EXPECT_NEAR(at.y, c.chairs[i].y, 1e-5f) << int(c.mode) << " chair " << i;
            EXPECT_NEAR(at.z, 0.0f, 1e-5f);
            // Every sitter faces the table: across it in the rows, its centre on the circle.
            const glm::vec3 toTable =
                c.mode == 2 ? glm::normalize(-at) : glm::vec3(0.0f, at.y < 0 ? 1.0f : -1.0f, 0.0f);
            EXPECT_NEAR(glm::dot(Facing(chairs[i]), toTable), 1.0f, 1e-5f)
                << int(c.mode) << " chair " << i;
        }
    }
}

TEST_F(RoomManagerTest, PeersChairCountAndFurnitureAreHeldToWhatTheRoomCanShow)
{
    struct Case
    {
        uint8_t furniture;
        uint8_t chairs;
        uint8_t mode;
        size_t placed;
    };
    // Furniture 9 is unknown: the round table of the case before stays.
    const Case cases[] = {{1, 5, 1, 5}, {1, 200, 1, 13}, {2, 200, 2, 12}, {2, 13, 2, 12},
                          {9, 3, 2, 3}, {3, 200, 3, 2},  {0, 200, 0, 2}};
    for (const Case& c : cases)
    {
        Share(c.furniture, c.chairs);
        m_room.Update(0.0f);
        EXPECT_EQ(m_room.GetTableMode(), c.mode) << int(c.furniture) << " " << int(c.chairs);
        EXPECT_EQ(m_room.GetChairTransforms().size(), c.placed)
            << int(c.furniture) << " " << int(c.chairs);
        EXPECT_LE(m_room.GetChairCount(), RoomManager::kMaxChairs);
    }
    // Out of the session the room's own settings hold again.
    m_services.clientState = 0;
    m_room.SetTableSeating(1);
    m_room.SetChairCount(4);
    m_room.Update(0.0f);
    EXPECT_EQ(m_room.GetChairTransforms().size(), 4u);
}

TEST_F(RoomManagerTest, AllChairsAreOneInstancedDrawPerChairPart)
{
    m_room.SetTableSeating(1);
    const size_t parts = 4;
    for (int count : {1, 13})
    {
        m_room.SetChairCount(count);
        m_room.Update(0.0f);
        RenderQueue queue;
        VeTest::GLCallCounter calls;
        m_room.RenderNodes(queue);
        EXPECT_EQ(calls.Count("glDrawElementsInstanced"), int(parts)) << count;
        EXPECT_TRUE(queue.GetProxies().empty());
    }
}

TEST_F(RoomManagerTest, ChairsAreDrawnWhereTheSeatingPutsThemAndTheHighlightedOneInItsColour)
{
    // Seen from 6 m straight above the table (the picture's top is +y).
    Qe::Camera& camera = m_services.camera;
    camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.SetPosition(glm::vec3(-1.0f, 0.0f, 6.0f));
    camera.LookAt(glm::vec3(-1.0f, 0.0f, 0.0f));
    camera.SetPerspective(60.0f, 1.0f);
    camera.SetClipPlanes(0.1f, 20.0f);
    camera.UpdateProjectionMatrix();
    const glm::mat4 viewProjection =
        camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix();
    const auto pixel = [&](const glm::vec3& world)
    {
        const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return glm::ivec2((ndc * 0.5f + 0.5f) * 64.0f);
    };
    m_room.SetTableSeating(1);
    m_room.SetChairCount(3);
    m_room.Update(0.0f);
    const std::vector<glm::mat4> chairs = m_room.GetChairTransforms();
    ASSERT_EQ(chairs.size(), 3u);
    m_room.SetHighlightedChair(true, chairs[2]);
    m_scene->Bind();
    m_scene->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    OpenGL::Get().Enable(GL_DEPTH_TEST);
    RenderQueue queue;
    m_room.RenderNodes(queue);
    OpenGL::Get().Disable(GL_DEPTH_TEST);
    OpenGL::Get().Disable(GL_CULL_FACE);
    const std::vector<VeTest::RGBA8> picture = m_scene->Pixels();
    const auto at = [&](const glm::ivec2& p) { return picture[size_t(p.y) * 64 + size_t(p.x)]; };
    // Green pixels (the highlight) within a few pixels of a chair's seat.
    const auto greenNear = [&](const glm::mat4& chair)
    {
        const glm::ivec2 centre = pixel(glm::vec3(chair[3]) + glm::vec3(0, 0, 0.5f));
        int green = 0;
        for (int y = centre.y - 4; y <= centre.y + 4; ++y)
            for (int x = centre.x - 4; x <= centre.x + 4; ++x)
            {
                const VeTest::RGBA8 p = at(glm::clamp(glm::ivec2(x, y), 0, 63));
                green += p.g > 200 && p.r < 60 && p.b < 60;
            }
        return green;
    };
    for (int i = 0; i < 3; ++i)
    {
        // Every chair is drawn at its place, its seat in the authored dark blue-grey fabric
        // (0.12, 0.14, 0.18), lit from above.
        const VeTest::RGBA8 seat =
            at(pixel(glm::vec3(chairs[size_t(i)][3]) + glm::vec3(0, 0, 0.5f)));
        EXPECT_EQ(Expected(glm::vec3(0.12f, 0.14f, 0.18f), kLitFromAbove), seat) << i;
    }
    EXPECT_EQ(greenNear(chairs[0]), 0);
    EXPECT_EQ(greenNear(chairs[1]), 0);
    EXPECT_GT(greenNear(chairs[2]), 0);
    // No chair where a fourth would stand, nor between the rows.
    EXPECT_EQ(at(pixel(glm::vec3(-1.0f, 1.0f, 0.5f))), (VeTest::RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(at(pixel(glm::vec3(-1.0f, 0.0f, 0.5f))), (VeTest::RGBA8{0, 0, 0, 255}));
}

TEST_F(RoomManagerTest, LightsDimWhileAProjectIsOpenAndComeBackFromWhereTheyWere)
{
    m_room.Update(4.0f);
    EXPECT_FLOAT_EQ(m_room.GetBrightness(), 1.0f);
    m_services.project = true;
    m_room.Update(0.0f);
    EXPECT_EQ(m_room.GetBrightnessState(), Dimming);
    m_room.Update(1.0f);
    EXPECT_NEAR(m_room.GetBrightness(), 0.8f, 1e-5f);
    EXPECT_NEAR(WallLevel(), 0.8f, 1e-3f);
    // The TV never dims.
    EXPECT_FLOAT_EQ(m_room.GetTVNodes().front()->m_renderProxies.front().GetColor().r, 1.0f);
    m_room.Update(0.5f);
    EXPECT_NEAR(m_room.GetBrightness(), 0.7f, 1e-5f);
    m_services.project = false;
    m_room.Update(0.0f);
    EXPECT_EQ(m_room.GetBrightnessState(), Brightening);
    m_room.Update(0.0f);
    EXPECT_NEAR(m_room.GetBrightness(), 0.7f, 1e-5f);
    m_room.Update(1.5f);
    EXPECT_NEAR(m_room.GetBrightness(), 1.0f, 1e-5f);
    m_room.Update(0.1f);
    EXPECT_EQ(m_room.GetBrightnessState(), Bright);

    // Opening a project for good reaches 0.4 once 3 seconds have passed (the first frame
    // starts the fade).
    m_room.Update(4.0f);
    m_services.project = true;
    for (int i = 0; i < 4; ++i)
        m_room.Update(1.0f);
    EXPECT_EQ(m_room.GetBrightnessState(), Dimming);
    EXPECT_NEAR(m_room.GetBrightness(), 0.4f, 1e-5f);
    m_room.Update(1.0f);
    EXPECT_EQ(m_room.GetBrightnessState(), Dim);
    EXPECT_NEAR(m_room.GetBrightness(), 0.4f, 1e-5f);
}

TEST_F(RoomManagerTest, ManualBrightnessTakesTheSettingOrTheSessionsFiniteValue)
{
    ConfigManager::SetBoolVariable("useAutoRoomBrightness", false);
    ConfigManager::SetFloatVariable("roomBrightness", 0.6f);
    m_room.Update(0.0f);
    EXPECT_EQ(m_room.GetBrightnessState(), Manual);
    EXPECT_NEAR(WallLevel(), 0.6f, 1e-3f);
    EXPECT_FLOAT_EQ(m_room.GetTVNodes().front()->m_renderProxies.front().GetColor().r, 1.0f);

    Share(0, 0);
    m_services.world.Set<bool>(Block::UseAutoBrightness, false);
    m_services.world.Set<float>(Block::RoomBrightness, 0.5f);
    m_room.Update(0.0f);
    EXPECT_FLOAT_EQ(m_room.GetBrightness(), 0.5f);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        m_services.world.Set<float>(Block::RoomBrightness, bad);
        m_room.Update(0.0f);
        EXPECT_FLOAT_EQ(m_room.GetBrightness(), 0.5f);
        EXPECT_NEAR(WallLevel(), 0.5f, 1e-3f);
    }
}

TEST_F(RoomManagerTest, PushedLinesAreOnTheTVTheNextFrameOnly)
{
    m_room.Update(0.0f);
    EXPECT_EQ(Lit(TVPixels()), 0);
    m_room.PushTextline("<b>%s</b> %d", "Welcome", 42);
    m_room.PushTextline("Second line");
    m_room.Update(0.0f);
    EXPECT_EQ(m_room.GetDisplayedText(), "\n<b>Welcome</b> 42\nSecond line");
    EXPECT_EQ(m_room.GetDisplayedLines(),
              (std::vector<std::string>{"<b>Welcome</b> 42", "Second line"}));
    const std::vector<VeTest::RGBA8> pixels = TVPixels();
    ASSERT_EQ(pixels.size(), size_t(640 * 420));
    EXPECT_GT(Lit(pixels), 50);
    // The text starts 30 points from the left: nothing is drawn before it.
    for (int y = 0; y < 420; ++y)
        for (int x = 0; x < 28; ++x)
            ASSERT_EQ(pixels[size_t(y) * 640 + size_t(x)].r, 0) << x << "," << y;
    m_room.Update(0.0f);
    EXPECT_EQ(Lit(TVPixels()), 0);
    EXPECT_TRUE(m_room.GetDisplayedLines().empty());
}

TEST_F(RoomManagerTest, TheTVShowsGreyRgbAndRgbaRastersAndTheKeptSlide)
{
    struct Case
    {
        Raster::DataType type;
        std::vector<uint8_t> texel;
        VeTest::RGBA8 shown;
    };
    const Case cases[] = {{Raster::R8, {90}, {90, 90, 90, 255}},
                          {Raster::RGB8, {10, 20, 30}, {10, 20, 30, 255}},
                          {Raster::RGBA8, {200, 100, 50, 255}, {200, 100, 50, 255}}};
    for (const Case& c : cases)
    {
        Raster raster = Raster::ConstructEmpty(c.type, glm::ivec3(6, 4, 1));
        for (size_t i = 0; i < 24; ++i)
            std::copy(c.texel.begin(), c.texel.end(), raster.GetData() + i * c.texel.size());
        m_room.DisplayRaster(raster, c.type == Raster::RGB8);
        EXPECT_EQ(m_room.GetDisplayState(), 1);
        const std::vector<VeTest::RGBA8> pixels = TVPixels();
        ASSERT_EQ(pixels.size(), 24u) << int(c.type);
        EXPECT_EQ(pixels[13], c.shown) << int(c.type);
        // A displayed raster stays while the text frames go by.
        m_room.Update(0.0f);
        EXPECT_EQ(TVPixels()[5], c.shown) << int(c.type);
    }
    m_room.DisplaySlideRaster();
    EXPECT_EQ(TVPixels()[0], (VeTest::RGBA8{10, 20, 30, 255}));
    // Other types are not shown.
    m_room.DisplayRaster(Raster::ConstructEmpty(Raster::R16, glm::ivec3(3, 3, 1)));
    EXPECT_EQ(m_room.GetDisplayedRaster().GetSize(), glm::ivec3(6, 4, 1));
    m_room.SetDisplayState(0);
    EXPECT_FALSE(m_room.GetDisplayedRaster().Valid());
    m_room.DisplaySlideRaster();
    EXPECT_EQ(m_room.GetDisplayState(), 0);
    m_room.Update(0.0f);
    int width = 0, height = 0;
    m_room.GetDisplayBuffer()->GetSize(width, height);
    EXPECT_EQ(glm::ivec2(width, height), glm::ivec2(640, 420));
}

TEST_F(RoomManagerTest, ProgressCallsReachOnlyTheHostsCallbacks)
{
    m_room.OpenProgressBar("Export");
    EXPECT_FALSE(m_room.HasProgressBar());
    RecordingCallback open, update, close;
    m_room.SetProgressBarCallback(&open);
    m_room.SetUpdateProgressBarCallback(&update);
    m_room.SetCloseProgressBarCallback(&close);
    m_room.OpenProgressBar("Export");
    EXPECT_TRUE(m_room.HasProgressBar());
    EXPECT_TRUE(m_services.hudBar);
    for (float f : {0.25f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity(), 1.0f, 1.5f})
        m_room.UpdateProgressBar(f);
    EXPECT_EQ(update.values, (std::vector<float>{25.0f}));
    EXPECT_FLOAT_EQ(m_services.hudProgress, 0.25f);
    m_room.CloseProgressBar();
    EXPECT_FALSE(m_room.HasProgressBar());
    EXPECT_FALSE(m_services.hudBar);
    EXPECT_EQ(close.calls, 1);

    // A video frame opens the bar once and, without a fraction, reports -100.
    update.values.clear();
    const Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(4, 4, 1));
    m_room.DisplayOffscreenCapture(frame);
    m_room.DisplayOffscreenCapture(frame, 0.5f);
    EXPECT_EQ(open.texts, (std::vector<std::string>{"Export", "Video Rendering"}));
    EXPECT_EQ(update.values, (std::vector<float>{-100.0f, 50.0f}));
    // The text frame stays the TV's state.
    EXPECT_EQ(m_room.GetDisplayState(), 0);
    EXPECT_FALSE(m_room.GetTVNodes().front()->m_renderProxies.front().m_fullyLit);
}

TEST_F(RoomManagerTest, SharedSkyboxAndRoomSwitchDecideWhatIsDrawn)
{
    SceneNode* room = m_room.GetNode();
    ASSERT_TRUE(room);
    Share(0, 0);
    m_services.world.Set<bool>(Block::IsRoomOn, true);
    struct Case
    {
        int32_t skybox;
        bool drawn;
    };
    // 10: skybox 2 with the TV and floor kept; -2 hides; -10 hides too (-2, kept flag).
    for (const Case& c : {Case{10, true}, Case{2, true}, Case{-2, false}, Case{-10, false}})
    {
        m_services.world.Set<int32_t>(Block::SkyboxID, c.skybox);
        EXPECT_EQ(m_room.GetNode() != nullptr, c.drawn) << c.skybox;
    }
    m_services.world.Set<bool>(Block::IsPassthroughModeEnabled, true);
    m_services.world.Set<int32_t>(Block::SkyboxID, 0);
    EXPECT_FALSE(m_room.GetNode());
    m_services.world.Set<bool>(Block::IsPassthroughModeEnabled, false);

    // Hidden by the switch with the TV and floor kept: only they stay.
    m_services.clientState = 0;
    m_room.KeepFloorAndTV(true);
    m_room.SetRoomVisibleState(false);
    EXPECT_EQ(m_room.GetNode(), room);
    std::vector<std::string> visible;
    for (const auto& child : room->m_children)
        if (child->m_visible)
            visible.push_back(child->m_name);
    std::sort(visible.begin(), visible.end());
    EXPECT_EQ(visible,
              (std::vector<std::string>{"Box001", "Box002", "Box003", "Plane007", "Plane014"}));
    m_room.KeepFloorAndTV(false);
    EXPECT_FALSE(m_room.GetNode());
    m_room.SetRoomVisibleState(true);
    EXPECT_EQ(m_room.GetNode(), room);
    EXPECT_TRUE(room->FindByName("wall_nx")->m_visible);
}

TEST_F(RoomManagerTest, InPassthroughTheTVIsAPlaneBillboardOfItsPicture)
{
    GeometryRenderer renderer;
    m_services.renderer = &renderer;
    struct Case
    {
        const char* name;
        int client;
        int narration;
        bool passthrough;
        bool shown;
    };
    // Only a connected session's passthrough shows it; playback alone does not.
    for (const Case& c : {Case{"connected, passthrough", 2, 0, true, true},
                          Case{"connected, no passthrough", 2, 0, false, false},
                          Case{"playback, passthrough", 0, 2, true, false},
                          Case{"alone, passthrough", 0, 0, true, false}})
    {
        renderer.Clear(false);
        m_services.clientState = c.client;
        m_services.narrationState = c.narration;
        m_services.world.Set<bool>(Block::IsPassthroughModeEnabled, c.passthrough);
        m_room.Update(0.0f);
        const auto& planes = renderer.GetPlaneBillboards();
        if (!c.shown)
        {
            EXPECT_TRUE(planes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(planes.size(), 3u) << c.name;
        const std::vector<glm::vec3> corners{
            {-0.16f, -0.5f, 0.72584f}, {0.16f, -0.5f, 0.72584f}, {-0.16f, -0.38f, 0.88f}};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(planes[i].texture, m_room.GetDisplayBuffer()->GetColorTexture()) << i;
            EXPECT_EQ(planes[i].rectangle, glm::ivec4(640, 420, 320, 210)) << i;
            const GeometryRenderer::Vertex& v = renderer.GetVertices()[size_t(planes[i].vertex)];
            EXPECT_EQ(v.position, corners[i]) << i;
            EXPECT_FLOAT_EQ(v.size, 0.01f) << i;
            EXPECT_EQ(v.GetColour(), glm::ivec4(255)) << i;
        }
    }
    m_services.renderer = nullptr;
}

TEST_F(RoomManagerTest, AProjectIsPlacedOneUnitInFrontOfTheSelectedChairFacingIt)
{
    UserCoordinateFrameTransformation placement;
    placement.SetPosition(glm::vec3(5.0f, 5.0f, 5.0f));
    // Without a selected chair nothing moves.
    m_room.MoveTransformToFrontOfChair(&placement);
    EXPECT_EQ(placement.GetPosition(), glm::vec3(5.0f));

    m_room.SetTableSeating(3);
    m_room.Update(0.0f);
    for (const glm::mat4& chair : m_room.GetChairTransforms())
    {
        m_room.SetSelectedChairTransform(chair);
        m_room.MoveTransformToFrontOfChair(&placement);
        // Where the sitter looks (-x of the chair), one unit away: the middle between the two.
        EXPECT_NEAR(glm::distance(placement.GetPosition(), glm::vec3(0.0f)), 0.0f, 1e-5f);
        const glm::mat3 turn(placement.GetRotation());
        EXPECT_NEAR(glm::determinant(turn), 1.0f, 1e-5f);
        EXPECT_EQ(glm::vec3(placement.GetRotation()[3]), glm::vec3(0.0f)) << "a turn only";
    }
}

TEST_F(RoomManagerTest, ChairMatricesThatAreNoNumbersOrCannotBeInvertedAreRefused)
{
    m_room.SetTableSeating(3);
    m_room.Update(0.0f);
    const glm::mat4 chair = m_room.GetChairTransforms().front();
    m_room.SetSelectedChairTransform(chair);
    m_room.SetHighlightedChair(true, chair);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        glm::mat4 matrix;
        bool highlightable; // finite, only not invertible
    };
    glm::mat4 nanAt = chair, infTurn = chair, flat = chair;
    nanAt[3] = glm::vec4(nan, nan, nan, 1.0f);
    infTurn[0][1] = inf;
    flat[2] = glm::vec4(0.0f); // no height: a singular matrix
    for (const Case& c :
         {Case{"a position that is no number", nanAt, false},
          Case{"an infinite turn", infTurn, false}, Case{"a flattened chair", flat, true},
          Case{"zero", glm::mat4(0.0f), true}})
    {
        m_room.SetSelectedChairTransform(c.matrix);
        EXPECT_EQ(m_room.GetSelectedChairTransform(), chair) << c.name;
        // The project still lands before the chair selected last, in numbers.
        UserCoordinateFrameTransformation placement;
        m_room.MoveTransformToFrontOfChair(&placement);
        EXPECT_NEAR(glm::distance(placement.GetPosition(), glm::vec3(0.0f)), 0.0f, 1e-5f) << c.name;
        EXPECT_NEAR(glm::determinant(glm::mat3(placement.GetRotation())), 1.0f, 1e-5f) << c.name;

        m_room.SetHighlightedChair(true, c.matrix);
        EXPECT_EQ(m_room.GetHighlightedChairTransforms().size(), c.highlightable ? 2u : 1u)
            << c.name;
        m_room.SetHighlightedChair(false, glm::mat4(1.0f));
        m_room.SetHighlightedChair(true, chair);
    }
}

TEST_F(RoomManagerTest, MirrorSeatsHeadsOnTheRoomsChairs)
{
    m_room.SetTableSeating(1);
    m_room.SetChairCount(10);
    m_room.Update(0.0f);
    // Local slot 3: slot 4 sits on chair 9 (second row, x = 2), slot 2 on chair 6 (x = -1).
    const glm::vec3 four = MirrorMode::GetSeatPosition(MirrorMode::SeatIndex(4, 3), &m_room);
    const glm::vec3 two = MirrorMode::GetSeatPosition(MirrorMode::SeatIndex(2, 3), &m_room);
    EXPECT_NEAR(glm::distance(four, glm::vec3(2.0f, 1.0f, 1.1f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(two, glm::vec3(-1.0f, 1.0f, 1.1f)), 0.0f, 1e-5f);
    m_room.SetChairCount(9);
    m_room.Update(0.0f);
    EXPECT_EQ(MirrorMode::GetSeatPosition(MirrorMode::SeatIndex(4, 3), &m_room), glm::vec3(0.0f));
}
} // namespace
