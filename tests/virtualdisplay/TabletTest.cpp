#include "virtualdisplay/Tablet.h"

#include "capture/saveimage/SaveImage.h"
#include "core/Core.h"
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "guiactors/GuiActors.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
#include "materialmanager/MaterialFactory.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/ServerInfo.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/Texture.h"
#include "statesync/RecordLists.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/NetNamespace.h"
#include "support/gl/EngineScene.h"
#include "virtualdisplay/TabletServices.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class TabletTestAccess
{
public:
    static GuiElement* Document(Tablet& tablet) { return tablet.m_document.get(); }
    static glm::vec2 Dot(const Tablet& tablet, int hand)
    {
        return tablet.m_laserDots[size_t(hand)];
    }
    // The target's pixels, RGBA, row 0 the top of the document.
    static Raster Target(Tablet& tablet)
    {
        int width = 0, height = 0;
        tablet.m_framebuffer->GetSize(width, height);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        auto& gl = OpenGL::Get();
        tablet.m_framebuffer->BindForRead();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // The GUI draws into targets top row first: row 0 is the top already.
        Raster image = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
        std::memcpy(image.GetData(), pixels.data(), pixels.size());
        return image;
    }
    // The board's pixels as GL holds them (row 0 the bottom), RGBA.
    static std::vector<uint8_t> Board(Tablet& tablet)
    {
        std::vector<uint8_t> pixels(size_t(tablet.m_boardSize.x) * size_t(tablet.m_boardSize.y) *
                                    4);
        auto& gl = OpenGL::Get();
        tablet.m_boardTexture->Bind(0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        tablet.m_boardTexture->Unbind();
        return pixels;
    }
};

namespace
{
class FakeTabletServices : public TabletServices
{
public:
    Qe::EventManager* GetEventManager() const override { return &events; }
    ObjectScene* GetObjectScene() const override { return &scene; }
    Qe::Camera* GetCamera() const override { return nullptr; }
    Qe::IMaterialFactory* GetMaterialFactory() const override { return factory; }
    Qe::VRWorldTransform* GetVRWorldTransform() const override { return nullptr; }
    MultiplayerClient* GetMultiplayerClient() const override { return client; }
    StateSync::WorldState* GetWorldState() const override { return world; }
    int GetTabletChannelCount() const override { return channels; }
    glm::ivec2 GetTabletColocChannels() const override { return coloc; }
    void SetTabletColocChannel(int index, int channel) override
    {
        setChannels.emplace_back(index, channel);
    }
    void CalculateTabletColoc() override { ++colocRuns; }
    void ResetRoomDisplayForTablet() override { ++roomResets; }
    void ShowOnRoomDisplay(const Raster& picture) override
    {
        ++shown;
        shownSize = glm::ivec2(picture.GetSize());
    }

    mutable Qe::EventManager events;
    mutable ObjectScene scene;
    Qe::IMaterialFactory* factory = nullptr;
    MultiplayerClient* client = nullptr;
    StateSync::WorldState* world = nullptr;
    int channels = -1;
    glm::ivec2 coloc{0, 1};
    std::vector<std::pair<int, int>> setChannels;
    int colocRuns = 0;
    int roomResets = 0;
    int shown = 0;
    glm::ivec2 shownSize{0};
};

class TabletTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VeTest::AddGeneratedResources();
        m_scene = std::make_unique<VeTest::EngineScene>(16, 16);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        m_config = std::make_unique<VeTest::ConfigSandbox>();
        GUILoader::Instance().SetGuiFolder("Menus/");
        RegisterGuiActors();
        m_factory = std::make_unique<MaterialFactory>();
        m_factory->LoadMaterialList();
        services.factory = m_factory.get();
        tablet = std::make_unique<Tablet>(&services);
        tablet->Init(glm::ivec2(780, 520), glm::ivec2(72, 72));
    }
    void TearDown() override
    {
        tablet.reset();
        m_factory.reset();
        m_config.reset();
        m_scene.reset();
    }
    void Send(const std::string& action, const std::string& argument = "")
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        services.events.Dispatch(event, Tablet::kInputMask);
    }
    std::string Text(const std::string& name)
    {
        auto* label = dynamic_cast<Label*>(TabletTestAccess::Document(*tablet)->FindChild(name));
        return label ? label->GetText() : "<missing>";
    }
    RadioButton* Radio(const char* name)
    {
        return dynamic_cast<RadioButton*>(TabletTestAccess::Document(*tablet)->FindChild(name));
    }
    // A hit at normalised screen position (u, v) for a hand.
    static MenuViewIntersection At(float u, float v, int hand)
    {
        MenuViewIntersection hit;
        hit.distance = 0.5f;
        hit.normalizedPosition = glm::vec2(u, v);
        hit.view = Tablet::kView;
        hit.id = hand;
        return hit;
    }

    std::unique_ptr<VeTest::EngineScene> m_scene;
    std::unique_ptr<VeTest::ConfigSandbox> m_config;
    std::unique_ptr<MaterialFactory> m_factory;
    FakeTabletServices services;
    std::unique_ptr<Tablet> tablet;
};

// The pixels within `radius` of the segment (pixel centres at integer coordinates), in
// double; those whose distance lies within 1e-3 of the radius are left undecided (-1).
int Covered(const glm::ivec2& p1, const glm::ivec2& p2, double radius, int x, int y)
{
    const glm::dvec2 a(p1), ab = glm::dvec2(p2) - glm::dvec2(p1), p(x, y);
    const double length2 = glm::dot(ab, ab);
    const double t = length2 > 0.0 ? glm::clamp(glm::dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const double d = glm::length(p - (a + t * ab));
    if (std::abs(d - radius) < 1e-3)
        return -1;
    return d <= radius ? 1 : 0;
}
} // namespace

TEST_F(TabletTest, TheScreenIsHitFromItsFrontWithinTheSideTolerance)
{
    // The screen of a tablet at the origin faces -y: x from 0.0225 to 0.4375, z 0.01 to 0.31.
    tablet->SetTransform(glm::mat4(1.0f));
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    struct Case
    {
        glm::vec3 origin;
        glm::vec3 direction;
        bool hit;
        glm::vec2 uv;
    };
    const float w = 0.46f - 0.045f, h = 0.3f;
    for (const Case& c : {
             Case{{0.23f, -0.5f, 0.16f}, up, true, {0.0f, 0.0f}},
             // 0.005 left of the screen's edge: still a hit, u just below -1.
             Case{{0.0175f, -0.5f, 0.16f}, up, true, {2.0f * -0.005f / w - 1.0f, 0.0f}},
             Case{{0.0105f, -0.5f, 0.16f}, up, false, {}},
             Case{{0.23f, -0.5f, 0.005f}, up, false, {}},
             Case{{0.23f, -0.5f, 0.309f}, up, true, {0.0f, 2.0f * 0.299f / h - 1.0f}},
             // Parallel to the screen, from behind, and pointing away.
             Case{{0.0f, -0.5f, 0.16f}, {1.0f, 0.0f, 0.0f}, false, {}},
             Case{{0.23f, 0.5f, 0.16f}, -up, false, {}},
             Case{{0.23f, 0.5f, 0.16f}, up, false, {}},
             Case{{0.23f, -0.5f, 0.16f}, {0.0f, 0.0f, 0.0f}, false, {}},
         })
    {
        const MenuViewIntersection found = tablet->GetIntersection(c.origin, c.direction, 1);
        if (c.hit)
        {
            EXPECT_NEAR(found.distance, 0.5f, 1e-5f) << c.origin.x << " " << c.origin.z;
            EXPECT_NEAR(found.normalizedPosition.x, c.uv.x, 1e-4f);
            EXPECT_NEAR(found.normalizedPosition.y, c.uv.y, 1e-4f);
            EXPECT_EQ(found.view, Tablet::kView);
            EXPECT_EQ(found.id, 1);
        }
        else
        {
            EXPECT_EQ(found.distance, 0.0f) << c.origin.x << " " << c.origin.z;
            EXPECT_EQ(found.normalizedPosition, glm::vec2(0.0f));
            EXPECT_EQ(found.id, 0);
        }
    }
    // Turned, moved and scaled, the screen goes along.
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(0, 0, 1));
    glm::mat4 placed = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) * turn;
    placed = glm::scale(placed, glm::vec3(2.0f));
    tablet->SetTransform(placed);
    // Local x is world +y, local y (the screen's normal) world -x.
    const glm::vec3 centre(1.0f + 0.5f, 2.0f + 2.0f * 0.23f, 3.0f + 2.0f * 0.16f);
    const MenuViewIntersection found =
        tablet->GetIntersection(centre, glm::vec3(-1.0f, 0.0f, 0.0f), 0);
    EXPECT_NEAR(found.distance, 0.5f, 1e-4f);
    EXPECT_NEAR(found.normalizedPosition.x, 0.0f, 1e-4f);
    EXPECT_NEAR(found.normalizedPosition.y, 0.0f, 1e-4f);
}

TEST_F(TabletTest, StatisticsAreFormattedIntoTheLabels)
{
    glm::mat4 colors(0.0f);
    colors[0] = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
    colors[1] = glm::vec4(0.5f, 0.25f, 1.0f / 255.0f, 0.0f);
    tablet->SetAverageIntensities(
        glm::vec4(0.0f, 12.345678f, -1.0f, std::numeric_limits<float>::quiet_NaN()), colors);
    EXPECT_EQ(Text("AverageIntenText_0"), "<c#ff0000ff>\u25A0</c>0.0000");
    EXPECT_EQ(Text("AverageIntenText_1"), "<c#7f3f0100>\u25A0</c>12.345");
    EXPECT_EQ(Text("AverageIntenText_2"), "");
    EXPECT_EQ(Text("AverageIntenText_3"), "");
    const std::string prefix = "<b><c#3C3C3C46>POROSITY </c></b> ";
    for (auto [porosity, shown] : {std::pair<float, const char*>{0.4567f, "45.67%"},
                                   {1.0f, "100.0%"},
                                   {0.05f, "5.000%"},
                                   {std::numeric_limits<float>::quiet_NaN(), ""}})
    {
        tablet->SetPorosity(porosity);
        EXPECT_EQ(Text("PorosityText"), prefix + shown);
    }
    tablet->SetColocResults(glm::vec2(0.5f, 0.01234f));
    EXPECT_EQ(Text("coloc_result_1"), "<b><c#e89c38ff>50.00%</c></b> of the 1st channel's volume");
    EXPECT_EQ(Text("coloc_result_2"), "<b><c#e89c38ff>1.23%</c></b> of the 2nd channel's volume");
}

TEST_F(TabletTest, TabEventsNeedAProjectAndTheColocalizationTabTwoChannels)
{
    EXPECT_EQ(tablet->GetCurrentTab(), 0);
    EXPECT_EQ(Text("HistogramTabLabel"), "<b>Histogram</b>");
    // Without a project every event is ignored.
    Send("whiteboardTab");
    EXPECT_EQ(tablet->GetCurrentTab(), 0);

    // One channel: no colocalization, but the room TV is reset all the same.
    services.channels = 1;
    Send("colocalizationTab");
    EXPECT_EQ(tablet->GetCurrentTab(), 0);
    EXPECT_EQ(services.roomResets, 1);

    // Three channels: "#4" is hidden in both lists, the chosen channels are selected.
    services.channels = 3;
    services.coloc = glm::ivec2(2, 1);
    Send("colocalizationTab");
    EXPECT_EQ(tablet->GetCurrentTab(), 1);
    EXPECT_EQ(tablet->GetCurrentTabName(), "Colocalization");
    EXPECT_EQ(Text("ColocalizationTabLabel"), "<b>Colocalization</b>");
    EXPECT_EQ(Text("HistogramTabLabel"), "Histogram");
    EXPECT_EQ(services.colocRuns, 1);
    for (const char* name : {"coloc_1_radio_button", "coloc_2_radio_button"})
    {
        RadioButton* radio = Radio(name);
        ASSERT_NE(radio, nullptr);
        ASSERT_EQ(radio->GetChildCount(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(radio->GetChild(i)->IsVisible(), i < 3) << name << " " << i;
    }
    EXPECT_EQ(Radio("coloc_1_radio_button")->GetSelectedIndex(), 2);
    EXPECT_EQ(Radio("coloc_2_radio_button")->GetSelectedIndex(), 1);

    Send("select_coloc_2", "3");
    Send("select_coloc_1", "x");
    Send("select_coloc_1", "-1");
    Send("somethingElse");
    EXPECT_EQ(services.setChannels, (std::vector<std::pair<int, int>>{{1, 3}}));

    Send("whiteboardTab");
    EXPECT_EQ(tablet->GetCurrentTab(), 2);
    GuiElement* document = TabletTestAccess::Document(*tablet);
    EXPECT_TRUE(document->FindChild("WhiteboardContent")->IsVisible());
    EXPECT_FALSE(document->FindChild("ColocalizationContent")->IsVisible());
    Send("histogramTab");
    EXPECT_EQ(tablet->GetCurrentTab(), 0);
    EXPECT_EQ(services.roomResets, 3);
}

TEST_F(TabletTest, StrokesOfTheDrawingHandFillTheBoardWhereASegmentRasterDoes)
{
    ASSERT_EQ(tablet->GetBoardSize(), glm::ivec2(Tablet::kBoardWidth, Tablet::kBoardHeight));
    services.channels = 1;
    Send("whiteboardTab");
    const glm::ivec2 board = tablet->GetBoardSize();
    const std::vector<glm::vec2> moves = {{-0.5f, 0.2f}, {-0.1f, -0.3f}, {0.4f, -0.35f}};
    std::vector<glm::ivec2> points;
    for (const glm::vec2& m : moves)
        points.push_back(Tablet::StrokePoint(m, board, 520));
    EXPECT_EQ(points[0], glm::ivec2(int(1024 * (0.4725f * -0.5f + 0.5f)),
                                    int(512 * (1.0f - 520.0f / 445.0f * 1.2f / 2.0f))));

    // Hand 1 presses; hand 0's move only moves its dot. The first move is a dot.
    tablet->CursorDown(At(moves[0].x, moves[0].y, 1));
    tablet->CursorMove(At(0.9f, 0.9f, 0));
    for (const glm::vec2& m : moves)
        tablet->CursorMove(At(m.x, m.y, 1));
    tablet->CursorUp(At(moves[2].x, moves[2].y, 1));
    // After the release a move draws nothing.
    tablet->CursorMove(At(0.8f, -0.8f, 1));

    const glm::vec4 accent = GUILoader::Instance().GetColorVariable("AccentSolid");
    const glm::ivec4 ink(accent * 255.0f);
    const std::vector<uint8_t> pixels = TabletTestAccess::Board(*tablet);
    size_t inked = 0, wrong = 0;
    for (int y = 0; y < board.y; ++y)
        for (int x = 0; x < board.x; ++x)
        {
            int expected = 0;
            for (size_t s = 0; s < points.size(); ++s)
            {
                const int c = Covered(points[s == 0 ? 0 : s - 1], points[s], 1.0, x, y);
                if (c == 1 || (c == -1 && expected == 0))
                    expected = c;
            }
            if (expected < 0)
                continue;
            const uint8_t* p = &pixels[(size_t(y) * size_t(board.x) + size_t(x)) * 4];
            const glm::ivec4 got(p[0], p[1], p[2], p[3]);
            if (expected == 1)
                ++inked;
            if (got != (expected ? ink : glm::ivec4(Tablet::kClearValue)))
                ++wrong;
        }
    EXPECT_GT(inked, 300u);
    EXPECT_EQ(wrong, 0u);

    // Clearing empties the board.
    Send("clearWhiteboard");
    for (uint8_t value : TabletTestAccess::Board(*tablet))
        ASSERT_EQ(value, Tablet::kClearValue);
}

TEST_F(TabletTest, InASessionOwnStrokesGoToTheRoomAndTheRoomsStrokesAreDrawnOnce)
{
    // A client of a room on loopback, in a network namespace of the test's own.
    NetTest::Namespace space;
    ASSERT_TRUE(space.Ready()) << space.Failure();
    StateSync::WorldState world;
    MultiplayerClient client(&world);
    client.Init();
    ServerInfo room;
    room.address = NetTest::k_loopback;
    room.name = "room";
    client.Connect(room, "k7x2p9");
    ASSERT_EQ(client.GetState(), MultiplayerClient::Connected);
    services.client = &client;
    services.world = &world;
    services.channels = 1;
    Send("whiteboardTab");
    tablet->SetOpen(true);
    auto inked = [&](const glm::ivec4& colour)
    {
        size_t count = 0;
        const std::vector<uint8_t> pixels = TabletTestAccess::Board(*tablet);
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            count += glm::ivec4(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]) == colour;
        return count;
    };
    auto blank = [&]
    {
        for (uint8_t value : TabletTestAccess::Board(*tablet))
            if (value != Tablet::kClearValue)
                return false;
        return true;
    };

    // The hand's strokes go to the room; the board shows what the room sends back.
    tablet->CursorDown(At(-0.5f, 0.2f, 1));
    tablet->CursorMove(At(-0.5f, 0.2f, 1));
    tablet->CursorMove(At(0.4f, -0.35f, 1));
    tablet->CursorUp(At(0.4f, -0.35f, 1));
    EXPECT_TRUE(blank());

    // The room's list is drawn once: cleared here, the same list stays away.
    const glm::ivec4 colour(10, 200, 30, 255);
    WhiteboardStroke stroke;
    stroke.point1 = glm::ivec2(100, 100);
    stroke.point2 = glm::ivec2(300, 120);
    stroke.color = colour;
    stroke.radius = 2.0f;
    ASSERT_TRUE(StateSync::WorldStateFields::SetStrokeListField(
        world.m_sections, StateSync::WhiteboardStrokesSection, {stroke}));
    tablet->Update(0.01f);
    EXPECT_GT(inked(colour), 400u);
    tablet->ClearWhiteboard();
    tablet->Update(0.01f);
    EXPECT_TRUE(blank());

    // A new list is drawn; the room's clear empties the board.
    stroke.point2 = glm::ivec2(120, 300);
    ASSERT_TRUE(StateSync::WorldStateFields::SetStrokeListField(
        world.m_sections, StateSync::WhiteboardStrokesSection, {stroke}));
    tablet->Update(0.01f);
    EXPECT_GT(inked(colour), 400u);
    world.Set<uint8_t>(StateSync::WorldStateBlock::ShouldClearWhiteboard, 1);
    tablet->Update(0.01f);
    EXPECT_TRUE(blank());

    services.client = nullptr;
    services.world = nullptr;
    client.Disconnect();
    client.Deinit();
}

TEST_F(TabletTest, TheRoomTvMirrorsTheBoardOnlyWhileOpenAndTheDotLastsOneFrame)
{
    services.channels = 1;
    Send("whiteboardTab");
    tablet->Update(0.01f);
    EXPECT_EQ(services.shown, 0);
    tablet->SetOpen(true);
    tablet->Update(0.01f);
    EXPECT_EQ(services.shown, 1);
    EXPECT_EQ(services.shownSize, glm::ivec2(Tablet::kBoardWidth, Tablet::kBoardHeight));
    // Other tabs leave the TV alone.
    Send("histogramTab");
    tablet->Update(0.01f);
    EXPECT_EQ(services.shown, 1);

    tablet->CursorMove(At(0.5f, 0.25f, 1));
    EXPECT_EQ(TabletTestAccess::Dot(*tablet, 1), glm::vec2(0.5f * 780.0f / 520.0f, 0.25f));
    EXPECT_EQ(TabletTestAccess::Dot(*tablet, 0), glm::vec2(-1.0f));
    tablet->PreDrawGUI();
    EXPECT_EQ(TabletTestAccess::Dot(*tablet, 1), glm::vec2(-1.0f));
    // A miss moves nothing.
    MenuViewIntersection miss = At(0.1f, 0.1f, 0);
    miss.distance = 0.0f;
    tablet->CursorMove(miss);
    EXPECT_EQ(TabletTestAccess::Dot(*tablet, 0), glm::vec2(-1.0f));
}

TEST(TabletStrokes, PeerStrokesAreDroppedOrClippedToTheBoard)
{
    const glm::ivec2 board(1024, 512);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        WhiteboardStroke in;
        bool kept;
        WhiteboardStroke out;
    };
    const glm::ivec4 red(255, 0, 0, 255);
    for (const Case& c : {
             Case{{{10, 10}, {20, 20}, red, 1.0f}, true, {{10, 10}, {20, 20}, red, 1.0f}},
             Case{{{10, 10}, {20, 20}, red, nan}, false, {}},
             Case{{{10, 10}, {20, 20}, red, inf}, false, {}},
             Case{{{10, 10}, {20, 20}, red, -1.0f}, false, {}},
             // Far ends come onto the board's edge (grown by the radius and a pixel).
             Case{{{-2000000000, 100}, {100, 100}, red, 1.0f},
                  true,
                  {{-2, 100}, {100, 100}, red, 1.0f}},
             Case{{{500, INT_MIN}, {500, INT_MAX}, red, 1.0f},
                  true,
                  {{500, -2}, {500, 514}, red, 1.0f}},
             // Off the board altogether.
             Case{{{-5000, -5000}, {-4000, -10}, red, 1.0f}, false, {}},
             Case{{{2000, 100}, {2000, 100}, red, 1.0f}, false, {}},
             // Radius and colour kept in range.
             Case{{{1, 1}, {1, 1}, {300, -4, 7, 1000}, 1e30f},
                  true,
                  {{1, 1}, {1, 1}, {255, 0, 7, 255}, Tablet::kMaxStrokeRadius}},
         })
    {
        WhiteboardStroke stroke = c.in;
        ASSERT_EQ(Tablet::ClipStroke(stroke, board), c.kept)
            << c.in.point1.x << "," << c.in.point1.y << " r " << c.in.radius;
        if (!c.kept)
            continue;
        EXPECT_EQ(stroke.point1, c.out.point1);
        EXPECT_EQ(stroke.point2, c.out.point2);
        EXPECT_EQ(stroke.color, c.out.color);
        EXPECT_EQ(stroke.radius, c.out.radius);
    }
}

TEST(TabletPicture, TheHistogramTabLooksAsStored)
{
    VeTest::EngineSandbox sandbox{std::filesystem::path()};
    VeTest::AddGeneratedResources();
    VeTest::EngineScene scene(16, 16);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    VeTest::ConfigSandbox config;
    GUILoader::Instance().SetGuiFolder("Menus/");
    RegisterGuiActors();
    {
        Core core(glm::ivec2(96, 96), true);
        core.LoadFontStyles();
        TextEngine::Instance().SetShader(
            ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
        Tablet& tablet = *core.GetTablet();
        // Two channels of smooth bins, red and green.
        std::vector<glm::vec4> bins(256);
        for (size_t i = 0; i < bins.size(); ++i)
        {
            const float t = float(i) / 255.0f;
            bins[i] = glm::vec4(std::exp(-40.0f * (t - 0.3f) * (t - 0.3f)),
                                0.6f * std::exp(-25.0f * (t - 0.65f) * (t - 0.65f)), 0.0f, 0.0f);
        }
        glm::mat4 colors(0.0f);
        colors[0] = glm::vec4(0.9f, 0.2f, 0.2f, 1.0f);
        colors[1] = glm::vec4(0.2f, 0.9f, 0.3f, 1.0f);
        tablet.SetHistogram(bins, colors);
        tablet.SetAverageIntensities(glm::vec4(81.25f, 160.5f, -1.0f, -1.0f), colors);
        tablet.SetPorosity(0.4567f);
        tablet.SetOpen(true);
        tablet.Update(0.0f);
        tablet.PreDrawGUI();
        const Raster picture = TabletTestAccess::Target(tablet);
        TextEngine::Instance().SetShader(nullptr);
        ASSERT_EQ(picture.GetSize(), glm::ivec3(780, 520, 1));

        const std::filesystem::path file = std::filesystem::path(VE_PROJECT_DIR) / VE_TEST_SUBDIR /
                                           "references/tablet_histogram.png";
        if (std::getenv("VE_WRITE_REFERENCES"))
        {
            WritePngFile(picture, file.string(), Qe::Location::WorkingDir, false);
            return;
        }
        PNGReader reader;
        reader.OpenFiles({file.string()});
        ASSERT_EQ(reader.GetSize(), glm::ivec3(780, 520, 1));
        // The reader gives rows bottom-up.
        const Raster stored = reader.ReadBlock(glm::ivec3(0), reader.GetSize(), 0).MirrorY();
        ASSERT_EQ(stored.GetBytesPerVoxel(), picture.GetBytesPerVoxel());
        const size_t channels = size_t(picture.GetBytesPerVoxel());
        size_t off = 0;
        for (size_t i = 0; i < size_t(780 * 520); ++i)
            for (size_t c = 0; c < channels; ++c)
                if (std::abs(int(stored.GetData()[i * channels + c]) -
                             int(picture.GetData()[i * channels + c])) > 3)
                {
                    ++off;
                    break;
                }
        EXPECT_LE(double(off), 0.005 * 780 * 520) << off << " pixels differ";
    }
}
