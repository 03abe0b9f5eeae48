#include "virtualdisplay/VirtualDisplay.h"

#include "configsettings/ConfigManager.h"
#include "interactiveobject/InteractiveObject.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GuiInput.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/PlainController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "support/ConfigSandbox.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"
#include "support/gl/GLCallCounter.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/VirtualDisplayServices.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr float kLowest = std::numeric_limits<float>::lowest();

class DisplayServices : public VirtualDisplayServices
{
public:
    Qe::Camera* GetCamera() const override { return const_cast<Qe::Camera*>(&camera); }
    Qe::VRWorldTransform* GetVRWorldTransform() const override
    {
        return const_cast<Qe::VRWorldTransform*>(&world);
    }
    PrimativeMeshRenderer* GetInstancedMeshRenderer() const override { return nullptr; }
    void OnToolListClosed() override { ++toolListClosed; }
    bool IsHeadsetInUse() const override { return headset; }

    bool headset = true;
    Qe::Camera camera;
    Qe::VRWorldTransform world;
    int toolListClosed = 0;
};

// Records the GUI events one mask receives.
class EventLog : public GuiCursorListener, public GuiButtonListener
{
public:
    EventLog(Qe::EventManager& manager, uint64_t mask)
    {
        AddGuiListeners(manager, mask, this, this);
    }
    ~EventLog() override { RemoveGuiListeners(this, this); }
    void OnGuiCursor(GuiCursorEvent& event) override { moves.push_back(event); }
    void OnGuiButton(GuiButtonEvent& event) override { buttons.push_back(event); }

    std::vector<GuiCursorEvent> moves;
    std::vector<GuiButtonEvent> buttons;
};

// A camera at the eye, looking along the direction, Z up, square and 90 degrees wide.
void Aim(Qe::Camera& camera, const glm::vec3& eye, const glm::vec3& direction,
         float fovDegrees = 90.0f)
{
    camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera.SetPosition(eye);
    camera.LookAt(eye + direction);
    camera.SetPerspective(fovDegrees, 1.0f);
    camera.SetClipPlanes(0.05f, 50.0f);
    camera.UpdateProjectionMatrix();
    camera.UpdateViewMatrix();
}

// A world point on a view's quad, given in the view's normalised coordinates.
glm::dvec3 PointOnView(const VirtualDisplay& display, int view, const glm::dvec2& at)
{
    const glm::dvec2 half(display.GetViewHalfExtents(view));
    return glm::dvec3(glm::dmat4(display.GetViewModelMatrix(view)) *
                      glm::dvec4(at.x * half.x, at.y * half.y, 0.0, 1.0));
}

void WritePpm(const std::string& path, const std::vector<VeTest::RGBA8>& pixels, int w, int h)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
        {
            const VeTest::RGBA8& p = pixels[size_t(y * w + x)];
            out.put(char(p.r)).put(char(p.g)).put(char(p.b));
        }
}
} // namespace

class VirtualDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VeTest::AddGeneratedResources();
        m_scene = std::make_unique<VeTest::EngineScene>(128, 128);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        Aim(m_services.camera, glm::vec3(0.0f, 0.0f, 1.7f), glm::vec3(0.0f, 1.0f, 0.0f));
        m_display = std::make_unique<VirtualDisplay>();
        m_display->m_clock = [this] { return m_now; };
        m_display->Init(&m_services, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f,
                        glm::ivec2(96, 96));
        m_handle = std::make_shared<InteractiveSphere>();
        m_display->SetHandleObject(m_handle);
        m_display->Update(0.0f);
    }
    void TearDown() override
    {
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
        m_display.reset();
        m_scene.reset();
    }

    // A ray from the eye through a point of a view.
    MenuViewIntersection PointAt(int view, const glm::dvec2& at, int hand, bool includeMain)
    {
        const glm::vec3 eye = m_services.camera.GetPosition();
        const glm::vec3 target(PointOnView(*m_display, view, at));
        return m_display->GetIntersection(eye, target - eye, hand, includeMain);
    }

    VeTest::ConfigSandbox m_config;
    Qe::EventManager m_events;
    DisplayServices m_services;
    std::unique_ptr<VeTest::EngineScene> m_scene;
    std::unique_ptr<VirtualDisplay> m_display;
    std::shared_ptr<InteractiveSphere> m_handle;
    int64_t m_now = 100000;
};

TEST_F(VirtualDisplayTest, InitSizesEveryTargetAndHidesTheLaterViews)
{
    const struct
    {
        int view, width, height;
    } sizes[] = {{0, 1503, 1024}, {1, 919, 306},  {2, 601, 204},  {3, 601, 204},
                 {4, 760, 1295},  {5, 760, 1295}, {6, 1202, 383}, {7, 976, 447},
                 {8, 989, 1295},  {9, 175, 50},   {10, 400, 400}, {11, 400, 400}};
    for (const auto& expected : sizes)
    {
        const ViewSurface surface = m_display->GetSurface(expected.view);
        EXPECT_EQ(surface.width, expected.width) << "view " << expected.view;
        EXPECT_EQ(surface.height, expected.height) << "view " << expected.view;
        EXPECT_FLOAT_EQ(surface.pointScaleX, 1.0f);
        const glm::mat4 projection = m_display->GetProjectionMatrix(expected.view);
        EXPECT_FLOAT_EQ(projection[0][0], float(expected.height) / float(expected.width));
    }
    for (int view = 0; view < 14; ++view)
        EXPECT_EQ(m_display->IsViewVisible(view), view < 7) << "view " << view;
    EXPECT_FALSE(m_display->IsViewVisible(14));
    EXPECT_FALSE(m_display->IsViewVisible(-1));
    EXPECT_EQ(m_display->GetSurface(12).width, 0) << "the markers have no target";
    // The tool list has no side until one is chosen.
    EXPECT_EQ(m_display->GetViewModelMatrix(8), m_display->GetPanelFrame());
    m_display->SetToolListPrimary(true);
    EXPECT_TRUE(m_display->GetIsToolListPrimary());
    m_display->SetToolListPrimary(false);
    EXPECT_FALSE(m_display->GetIsToolListPrimary());

    // A taller prompt keeps the width of its target.
    m_display->SetPromptHeight(0.14f, false);
    EXPECT_EQ(m_display->GetSurface(7).width, 976);
    EXPECT_EQ(m_display->GetSurface(7).height, 358);
    m_display->ChangeWristMenuWidthHeight(1.25f);
    EXPECT_EQ(m_display->GetSurface(9).width, 218);
    EXPECT_EQ(m_display->GetSurface(9).height, 50);
}

TEST_F(VirtualDisplayTest, ResetPositionPlacesThePanelAheadOfTheEye)
{
    const glm::vec3 eye(1.0f, 2.0f, 1.6f);
    const glm::vec3 down = glm::normalize(glm::vec3(1.0f, 1.0f, -0.5f));
    Aim(m_services.camera, eye, down);

    m_display->SetIsLocationLocked(true);
    const glm::mat4 before = m_display->GetPanelFrame();
    m_display->ResetPosition(true);
    m_display->Update(0.0f);
    EXPECT_EQ(m_display->GetPanelFrame(), before) << "a locked panel stays without force";

    m_display->ResetPosition(true, true);
    m_display->Update(0.0f);
    const glm::mat4 frame = m_display->GetPanelFrame();
    const glm::vec3 level = glm::normalize(glm::vec3(down.x, down.y, 0.0f));
    const glm::vec3 expected = eye + 1.25f * level - glm::vec3(0.0f, 0.0f, 0.1f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(frame[3][i], expected[i], 1e-5f);
    // The panel faces the eye: its +Z points back along the levelled view.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(frame[2][i], -level[i], 1e-5f);
    // The handle follows, and from now on the panel follows the handle.
    const glm::mat4 handle = m_handle->GetModelMatrix();
    EXPECT_TRUE(m_handle->GetEnabled());
    m_handle->SetPosition(m_handle->GetPosition() + glm::vec3(0.1f, 0.0f, 0.0f));
    m_display->Draw(&m_services.camera, true, true);
    EXPECT_NEAR(m_display->GetPanelFrame()[3][0], expected.x + 0.1f, 1e-5f);
    EXPECT_NE(handle, m_handle->GetModelMatrix());

    // A handle placed in the same frame as the request wins.
    m_display->ResetPosition(false, true);
    m_display->SetHandleObjectTransform(handle);
    m_display->Update(0.0f);
    EXPECT_EQ(m_handle->GetModelMatrix(), handle);
}

TEST_F(VirtualDisplayTest, LookingStraightUpOrDownStillPlacesThePanelAlongTheView)
{
    const glm::vec3 eye(0.5f, -1.0f, 1.6f);
    struct Case
    {
        glm::vec3 direction;
        bool level;
    };
    for (const Case& c : {Case{{0.0f, 0.0f, -1.0f}, true}, Case{{0.0f, 0.0f, -1.0f}, false},
                          Case{{0.0f, 0.0f, 1.0f}, true}, Case{{0.0f, 0.0f, 1.0f}, false}})
    {
        SCOPED_TRACE(testing::Message() << "looking " << c.direction.z << " level " << c.level);
        Aim(m_services.camera, eye, c.direction);
        m_display->ResetPosition(c.level, true);
        m_display->Update(0.0f);
        const glm::mat4 frame = m_display->GetPanelFrame();
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                ASSERT_TRUE(std::isfinite(frame[column][row])) << column << ", " << row;
        const glm::vec3 expected = eye + 1.25f * c.direction - glm::vec3(0.0f, 0.0f, 0.1f);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(frame[3][i], expected[i], 1e-5f);
            EXPECT_NEAR(frame[2][i], -c.direction[i], 1e-5f) << "facing the eye";
        }
        // A proper frame: the panel keeps its size and shape.
        EXPECT_NEAR(glm::determinant(glm::mat3(frame)), 1.0f, 1e-5f);
        // The panel's centre is hit by a ray from the eye along the view.
        const MenuViewIntersection hit =
            m_display->GetIntersection(eye, c.direction, 0, true, false);
        EXPECT_EQ(hit.view, VirtualDisplay::kMainView);
    }
}

TEST_F(VirtualDisplayTest, ShowingThePodiumReplacesThePanelOnlyWhenItWasHidden)
{
    Aim(m_services.camera, glm::vec3(0.0f, 0.0f, 1.7f), glm::vec3(1.0f, 0.0f, 0.0f));
    m_display->SetViewVisible(6, true);
    m_display->Update(0.0f);
    EXPECT_NEAR(m_display->GetPanelFrame()[3][1], 1.25f, 1e-5f) << "still where Init put it";
    m_display->SetViewVisible(6, false);
    m_display->SetViewVisible(6, true);
    m_display->Update(0.0f);
    EXPECT_NEAR(m_display->GetPanelFrame()[3][0], 1.25f, 1e-5f);
}

// In a headset the podium hangs below the navigation bar; the desktop camera (60 degrees
// high) does not see that far down, and there the podium's controls are placed in its view.
TEST_F(VirtualDisplayTest, ThePodiumIsPlacedBelowThePanelInAHeadsetAndInViewOnTheDesktop)
{
    for (const bool headset : {true, false})
    {
        SCOPED_TRACE(headset ? "headset" : "desktop");
        m_services.headset = headset;
        Aim(m_services.camera, glm::vec3(0.0f, 0.0f, 1.7f), glm::vec3(0.0f, 1.0f, 0.0f), 60.0f);
        m_display->SetViewVisible(6, false);
        m_display->SetViewVisible(6, true);
        m_display->Update(0.0f);
        const glm::mat4 local =
            glm::inverse(m_display->GetPanelFrame()) * m_display->GetViewerPodiumTransform();
        EXPECT_EQ(m_display->GetViewModelMatrix(6), m_display->GetViewerPodiumTransform());
        if (headset)
        {
            const glm::mat4 expected =
                glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -0.8f, 0.05f)) *
                glm::rotate(glm::mat4(1.0f), -0.2f, glm::vec3(1.0f, 0.0f, 0.0f));
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 4; ++row)
                    EXPECT_NEAR(local[column][row], expected[column][row], 1e-6f);
            continue;
        }
        // The controls' band (the middle 60 % of the podium's height) across its whole width.
        const glm::mat4 viewProjection =
            m_services.camera.GetProjectionMatrix() * m_services.camera.GetViewProjectionMatrix();
        for (const glm::dvec2& at : {glm::dvec2(-1.0, -0.6), glm::dvec2(1.0, -0.6),
                                     glm::dvec2(-1.0, 0.6), glm::dvec2(1.0, 0.6)})
        {
            const glm::vec4 clip =
                viewProjection * glm::vec4(glm::vec3(PointOnView(*m_display, 6, at)), 1.0f);
            ASSERT_GT(clip.w, 0.0f);
            EXPECT_LT(std::abs(clip.x / clip.w), 1.0f) << at.x << ", " << at.y;
            EXPECT_LT(std::abs(clip.y / clip.w), 0.95f) << at.x << ", " << at.y;
        }
    }
}

TEST_F(VirtualDisplayTest, ToolMenusCloseAndOpenOverAFifthOfASecond)
{
    m_display->TransitionRightToolMenu(0, 1);
    const float progress[] = {0.75f, 0.5f, 0.25f, 0.0f};
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_TRUE(m_display->IsViewVisible(4)) << "step " << step;
        m_display->Update(0.05f);
        EXPECT_NEAR(m_display->GetToolMenuProgress(true), progress[step], 1e-6f);
    }
    EXPECT_FALSE(m_display->IsViewVisible(4));
    const glm::mat4 closed = m_display->GetViewModelMatrix(4);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(glm::length(glm::vec3(closed[c])), 0.0f, 1e-6f) << "column " << c;
    EXPECT_TRUE(m_display->IsViewVisible(5)) << "the left menu moves on its own";

    m_display->TransitionRightToolMenu(1, 0);
    EXPECT_TRUE(m_display->IsViewVisible(4));
    for (int step = 0; step < 5; ++step)
        m_display->Update(0.05f);
    EXPECT_FLOAT_EQ(m_display->GetToolMenuProgress(true), 1.0f);
    const glm::mat4 open = m_display->GetViewModelMatrix(4);
    EXPECT_NEAR(glm::length(glm::vec3(open[0])), 1.0f, 1e-5f);
}

TEST_F(VirtualDisplayTest, VisibilityFollowsTheControllersAndTheToolListReportsItsClosing)
{
    auto primary = std::make_shared<Qe::VR::PlainController>("right");
    auto secondary = std::make_shared<Qe::VR::PlainController>("left");
    for (int view : {9, 10, 11, 12, 13})
        m_display->SetViewVisible(view, true);
    EXPECT_FALSE(m_display->IsViewVisible(9));
    m_display->SetControllers(primary, nullptr);
    EXPECT_FALSE(m_display->IsViewVisible(9)) << "the wrist needs both hands";
    EXPECT_TRUE(m_display->IsViewVisible(11));
    EXPECT_TRUE(m_display->IsViewVisible(13));
    EXPECT_FALSE(m_display->IsViewVisible(10));
    m_display->SetControllers(primary, secondary);
    EXPECT_TRUE(m_display->IsViewVisible(9));
    EXPECT_TRUE(m_display->IsViewVisible(10));

    for (int view = 2; view < 14; ++view)
        m_display->SetViewVisible(view, false);
    EXPECT_EQ(m_services.toolListClosed, 1);
    m_display->SetControllers(nullptr, nullptr);
    m_display->SetViewVisible(9, true);
    EXPECT_FALSE(m_display->HasHandleMenu()) << "a wrist without hands draws nothing";
    m_display->SetViewVisible(7, true);
    EXPECT_TRUE(m_display->HasHandleMenu());
}

TEST_F(VirtualDisplayTest, RaysHitWhereADoublePrecisionTestPutsThem)
{
    m_display->SetViewVisible(6, false);
    const MenuViewIntersection centre = PointAt(0, {0.0, 0.0}, 0, true);
    EXPECT_EQ(centre.view, 0);
    EXPECT_EQ(centre.id, 0);
    EXPECT_NEAR(centre.normalizedPosition.x, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.normalizedPosition.y, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.distance, 1.0f, 1e-5f) << "the ray's direction ends on the panel";
    EXPECT_FALSE(m_display->IsCursorHidden(0, 0));

    std::mt19937 random(7);
    std::uniform_real_distribution<double> inside(-0.98, 0.98);
    for (int view : {0, 1, 2, 3, 4, 5})
        for (int i = 0; i < 20; ++i)
        {
            const glm::dvec2 at(inside(random), inside(random));
            const MenuViewIntersection hit = PointAt(view, at, 1, true);
            if (hit.view != view)
                continue; // covered by a nearer panel
            EXPECT_EQ(hit.id, 1);
            EXPECT_NEAR(hit.normalizedPosition.x, at.x, 1e-4) << "view " << view;
            EXPECT_NEAR(hit.normalizedPosition.y, at.y, 1e-4) << "view " << view;
            EXPECT_NEAR(m_display->GetCursorPosition(view, 1).x, float(at.x), 1e-4f);
        }
    // With the menu closed the main panel and the navigation bar take no rays.
    EXPECT_EQ(PointAt(0, {0.0, 0.0}, 0, false).distance, kLowest);
}

TEST_F(VirtualDisplayTest, BadRaysMissAndAMissLeavesTheViewOnce)
{
    EventLog main(m_events, VirtualDisplay::GetMask(0));
    m_display->SetViewVisible(6, false);
    m_display->CursorMove(PointAt(0, {0.5, 0.5}, 0, true));
    ASSERT_EQ(main.moves.size(), 1u);
    EXPECT_NEAR(main.moves[0].x, 0.5f * m_display->GetAspect(0), 1e-3f);
    EXPECT_NEAR(main.moves[0].y, 0.5f, 1e-3f);
    EXPECT_EQ(m_display->GetPrevIntersection(0), 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const glm::vec3 eye = m_services.camera.GetPosition();
    const struct
    {
        glm::vec3 origin, direction;
    } bad[] = {{eye, glm::vec3(nan, 1.0f, 0.0f)},
               {eye, glm::vec3(0.0f, inf, 0.0f)},
               {glm::vec3(nan), glm::vec3(0.0f, 1.0f, 0.0f)},
               {eye, glm::vec3(0.0f)},
               {eye, glm::vec3(0.0f, -1.0f, 0.0f)}};
    for (const auto& ray : bad)
    {
        const MenuViewIntersection miss =
            m_display->GetIntersection(ray.origin, ray.direction, 0, true);
        EXPECT_EQ(miss.distance, kLowest);
        EXPECT_EQ(miss.normalizedPosition, glm::vec2(0.0f));
        m_display->CursorMove(miss);
    }
    ASSERT_EQ(main.moves.size(), 2u) << "one leave event, however many misses";
    EXPECT_EQ(main.moves[1].x, std::numeric_limits<float>::max());
    EXPECT_EQ(main.moves[1].y, std::numeric_limits<float>::max());
}

TEST_F(VirtualDisplayTest, PressesFollowTheHandAcrossViews)
{
    EventLog main(m_events, VirtualDisplay::GetMask(0));
    EventLog bar(m_events, VirtualDisplay::GetMask(1));
    m_display->SetViewVisible(6, false);
    const MenuViewIntersection onMain = PointAt(0, {0.0, 0.0}, 0, true);
    m_display->CursorMove(onMain);
    m_display->CursorDown(onMain);
    ASSERT_EQ(main.buttons.size(), 1u);
    EXPECT_TRUE(main.buttons[0].pressed);
    // Moving to the bar releases what the hand held on the main panel.
    const MenuViewIntersection onBar = PointAt(1, {0.0, 0.0}, 0, true);
    ASSERT_EQ(onBar.view, 1);
    m_display->CursorMove(onBar);
    ASSERT_EQ(main.buttons.size(), 2u);
    EXPECT_FALSE(main.buttons[1].pressed);
    EXPECT_EQ(bar.moves.size(), 1u);
    EXPECT_EQ(main.moves.back().x, std::numeric_limits<float>::max());
    // The other hand is its own.
    m_display->CursorDown(PointAt(1, {0.0, 0.0}, 1, true));
    m_display->ReleaseCursor(0);
    EXPECT_EQ(bar.buttons.size(), 1u);
    m_display->ReleaseCursor(1);
    ASSERT_EQ(bar.buttons.size(), 2u);
    EXPECT_EQ(bar.buttons[1].pointer, 1);
    EXPECT_EQ(m_display->GetPrevIntersection(1), -1);
}

TEST_F(VirtualDisplayTest, TheToolListAndThePromptTakeEveryRay)
{
    m_display->SetToolListPrimary(true);
    m_display->SetViewVisible(8, true);
    const MenuViewIntersection onMain = PointAt(0, {0.0, 0.0}, 0, true);
    EXPECT_EQ(onMain.view, 8);
    EXPECT_LT(onMain.distance, 0.0f);
    // Pressed and released outside: the list closes; pressed inside, it stays.
    const MenuViewIntersection onList = PointAt(8, {0.2, 0.2}, 0, true);
    ASSERT_EQ(onList.view, 8);
    EXPECT_NEAR(onList.normalizedPosition.x, 0.2f, 1e-4f);
    m_display->CursorDown(onList);
    m_display->CursorUp(onMain);
    EXPECT_TRUE(m_display->IsViewVisible(8));
    m_display->CursorDown(onMain);
    m_display->CursorUp(onMain);
    EXPECT_FALSE(m_display->IsViewVisible(8));
    EXPECT_EQ(m_services.toolListClosed, 1);

    // With the menu closed and no side locked the list does not take rays.
    m_display->SetViewVisible(8, true);
    EXPECT_NE(PointAt(0, {0.0, 0.0}, 0, false).view, 8);
    m_display->SetViewVisible(8, false);

    m_display->SetViewVisible(7, true);
    const MenuViewIntersection missed = PointAt(0, {0.9, 0.9}, 0, true);
    EXPECT_EQ(missed.view, 7);
    EXPECT_EQ(missed.distance, kLowest);
    m_display->SetForcePromptFocus(false);
    EXPECT_EQ(PointAt(0, {0.9, 0.9}, 0, true).view, 0);
}

TEST_F(VirtualDisplayTest, AControllerRayLeavesAlongItsTiltedAxis)
{
    auto primary = std::make_shared<Qe::VR::PlainController>("right");
    auto secondary = std::make_shared<Qe::VR::PlainController>("left");
    m_display->SetControllers(primary, secondary);
    m_display->SetViewVisible(6, false);
    // Tilting the controller up by the pointer's 30 degrees makes its ray level, and
    // it points along +Y, toward the panel.
    const glm::mat4 upright = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0));
    primary->SetOrientation(upright *
                            glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(1, 0, 0)));
    primary->SetPosition(glm::vec3(0.0f, 0.0f, 1.6f));
    const MenuViewIntersection hit = m_display->GetIntersection(primary, true);
    EXPECT_EQ(hit.view, 0);
    EXPECT_EQ(hit.id, 0);
    const glm::vec3 tip = primary->GetTipPosition();
    const glm::vec2 half = m_display->GetViewHalfExtents(0);
    EXPECT_NEAR(hit.normalizedPosition.x, tip.x / half.x, 1e-4f);
    EXPECT_NEAR(hit.normalizedPosition.y, (tip.z - 1.6f) / half.y, 1e-4f);
    EXPECT_EQ(m_display->GetIntersection(secondary, true).id, 1);
}

TEST_F(VirtualDisplayTest, PanelsAreDrawnWithBrightnessAndFade)
{
    ConfigManager::SetFloatVariable("menuBrightness", 0.5f);
    auto& gl = OpenGL::Get();
    // The main panel's target holds sRGB: cleared through the encoding, it samples back as
    // the colour cleared.
    gl.ClearColor(0.8f, 0.4f, 0.2f, 1.0f);
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    m_display->Bind(0);
    m_display->UnBind();
    gl.Disable(GL_FRAMEBUFFER_SRGB);
    gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    m_display->Bind(6);
    m_display->UnBind();
    for (int view = 1; view < 6; ++view)
        m_display->SetViewVisible(view, false);

    auto drawAndRead = [&](glm::vec3 point)
    {
        m_scene->Bind();
        m_scene->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        {
            VeTest::GLCallCounter calls;
            m_display->Draw(&m_services.camera, true, true);
            EXPECT_EQ(calls.Count("glStencilFunc") + calls.Count("glStencilMask"), 0);
        }
        m_scene->Bind();
        const glm::vec4 clip = m_services.camera.GetProjectionMatrix() *
                               m_services.camera.GetViewProjectionMatrix() * glm::vec4(point, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return m_scene->Pixel(int((ndc.x * 0.5f + 0.5f) * 128.0f),
                              int((ndc.y * 0.5f + 0.5f) * 128.0f));
    };
    const glm::vec3 centre(PointOnView(*m_display, 0, {0.0, 0.0}));
    VeTest::RGBA8 lit = drawAndRead(centre);
    EXPECT_NEAR(lit.r, 0.8 * 0.5 * 255.0, 2.0);
    EXPECT_NEAR(lit.g, 0.4 * 0.5 * 255.0, 2.0);
    EXPECT_NEAR(lit.b, 0.2 * 0.5 * 255.0, 2.0);

    // 250 ms into a fade the menu panels are half covered; the podium is not faded.
    ConfigManager::SetFloatVariable("menuBrightness", 1.0f);
    m_display->TrigerFadeOut();
    m_now += 250;
    VeTest::RGBA8 faded = drawAndRead(centre);
    EXPECT_NEAR(faded.r, 0.8 * 0.5 * 255.0, 2.0);
    EXPECT_NEAR(faded.g, 0.4 * 0.5 * 255.0, 2.0);
    const glm::vec3 podium(PointOnView(*m_display, 6, {0.0, 0.0}));
    EXPECT_NEAR(drawAndRead(podium).g, 255.0, 2.0);
    m_now += 300;
    EXPECT_NEAR(drawAndRead(centre).r, 0.8 * 255.0, 2.0);
    // Closed, the main panel is not drawn.
    m_scene->Bind();
    m_scene->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    m_display->Draw(&m_services.camera, false, false);
    m_scene->Bind();
    EXPECT_EQ(m_scene->Pixel(64, 64).r, 0);
    ConfigManager::SetFloatVariable("menuBrightness", 1.0f);
}

TEST_F(VirtualDisplayTest, ThePanelsSilhouetteIsItsProjectedQuad)
{
    auto& gl = OpenGL::Get();
    gl.ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    m_display->Bind(0);
    m_display->UnBind();
    for (int view = 1; view < 7; ++view)
        m_display->SetViewVisible(view, false);
    // Seen from aside and above, so that the quad is not a rectangle on screen.
    Aim(m_services.camera, glm::vec3(0.5f, 0.2f, 2.0f),
        glm::normalize(glm::vec3(-0.4f, 1.0f, -0.45f)));
    m_scene->Bind();
    m_scene->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    m_display->Draw(&m_services.camera, true, false);
    m_scene->Bind();
    const std::vector<VeTest::RGBA8> pixels = m_scene->Pixels();
    // Kept for looking at only when asked for.
    if (const char* folder = std::getenv("VE_TEST_PICTURES"))
        WritePpm(std::string(folder) + "/virtualdisplay_silhouette.ppm", pixels, 128, 128);

    glm::vec2 corners[4];
    const glm::dvec2 at[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const glm::vec4 clip = m_services.camera.GetProjectionMatrix() *
                               m_services.camera.GetViewProjectionMatrix() *
                               glm::vec4(glm::vec3(PointOnView(*m_display, 0, at[i])), 1.0f);
        corners[i] = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * 128.0f;
    }
    auto inside = [&](const glm::vec2& p)
    {
        int sign = 0;
        for (int i = 0; i < 4; ++i)
        {
            const glm::vec2 a = corners[i], b = corners[(i + 1) % 4];
            const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            const int s = cross > 0.0f ? 1 : -1;
            if (sign && s != sign)
                return false;
            sign = s;
        }
        return true;
    };
    int both = 0, either = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const bool drawn = pixels[size_t(y * 128 + x)].r > 127;
            const bool expected = inside(glm::vec2(float(x) + 0.5f, float(y) + 0.5f));
            both += drawn && expected;
            either += drawn || expected;
        }
    ASSERT_GT(either, 500);
    EXPECT_GE(double(both) / double(either), 0.98);
}

TEST_F(VirtualDisplayTest, TheWristTakesRaysOnlyWhileShownOnBothHands)
{
    auto primary = std::make_shared<Qe::VR::PlainController>("right");
    auto secondary = std::make_shared<Qe::VR::PlainController>("left");
    m_display->SetViewVisible(6, false);
    // Turned to face the eye, the wrist menu's panel comes toward it.
    primary->SetOrientation(glm::rotate(glm::mat4(1.0f), glm::radians(180.0f), glm::vec3(0, 0, 1)));
    primary->SetPosition(glm::vec3(0.0f, 0.5f, 1.2f));
    m_display->SetControllers(primary, secondary);
    m_display->Draw(&m_services.camera, true, true); // the wrist follows the primary hand
    const glm::vec3 eye = m_services.camera.GetPosition();
    auto atWrist = [&](int hand)
    {
        const glm::vec3 target(PointOnView(*m_display, 9, {0.0, 0.0}));
        return m_display->GetIntersection(eye, target - eye, hand, true);
    };
    // Hidden, the wrist menu takes nothing, also with both hands.
    EXPECT_NE(atWrist(1).view, 9);
    m_display->SetViewVisible(9, true);
    const MenuViewIntersection hit = atWrist(1);
    EXPECT_EQ(hit.view, 9);
    EXPECT_GT(hit.distance, 0.0f);
    EXPECT_TRUE(m_display->IsCursorHidden(0, 1)) << "the secondary cursor left the panels";
    m_display->SetControllers(primary, nullptr);
    EXPECT_NE(atWrist(1).view, 9) << "one hand shows no wrist menu";
}

TEST_F(VirtualDisplayTest, AnUnknownControllerChangesNoHand)
{
    auto primary = std::make_shared<Qe::VR::PlainController>("right");
    auto stranger = std::make_shared<Qe::VR::PlainController>("other");
    m_display->SetControllers(primary, nullptr);
    m_display->SetViewVisible(6, false);
    m_display->CursorMove(PointAt(0, {0.3, 0.3}, 0, true));
    const glm::vec2 before = m_display->GetCursorPosition(0, 0);
    stranger->SetOrientation(
        glm::rotate(glm::mat4(1.0f), glm::radians(120.0f), glm::vec3(1, 0, 0)));
    stranger->SetPosition(glm::vec3(0.0f, 0.0f, 1.7f));
    const MenuViewIntersection hit = m_display->GetIntersection(stranger, true);
    EXPECT_EQ(hit.distance, kLowest);
    EXPECT_EQ(m_display->GetCursorPosition(0, 0), before);
    EXPECT_FALSE(m_display->IsCursorHidden(0, 0));
    EXPECT_TRUE(m_display->IsCursorHidden(0, 1));
    EXPECT_EQ(m_display->GetPrevIntersection(0), 0);
}

TEST_F(VirtualDisplayTest, APromptBeingReplacedIsNotDrawnUntilItsPlaceIsKnown)
{
    auto& gl = OpenGL::Get();
    gl.ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (int view = 0; view < 7; ++view)
        m_display->SetViewVisible(view, false);
    m_display->SetViewVisible(7, true);
    m_display->SetPromptHeight(0.14f, true);
    m_display->Bind(7);
    m_display->UnBind();
    EXPECT_TRUE(m_display->IsPromptResizing());
    auto centreRed = [&]
    {
        m_scene->Bind();
        m_scene->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        m_display->Draw(&m_services.camera, true, true);
        m_scene->Bind();
        return m_scene->Pixel(64, 64 + 3).r;
    };
    EXPECT_EQ(centreRed(), 0);
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_FALSE(m_display->IsPromptResizing());
    EXPECT_EQ(centreRed(), 255);
    // The prompt was placed before the eye like the panel, and its rectangle is the new
    // height's.
    EXPECT_NEAR(m_display->GetViewHalfExtents(7).y, 0.14f, 1e-6f);
    const glm::mat4 prompt = m_display->GetViewModelMatrix(7);
    EXPECT_NEAR(prompt[3][1], 1.25f - 0.05f, 1e-5f);
    EXPECT_NEAR(prompt[3][2], 1.7f - 0.1f + 0.05f, 1e-5f);
}

TEST_F(VirtualDisplayTest, ARadialMenuScalesInOverAFifthOfASecond)
{
    auto& gl = OpenGL::Get();
    gl.ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    m_display->Bind(11);
    m_display->UnBind();
    for (int view = 0; view < 7; ++view)
        m_display->SetViewVisible(view, false);
    m_display->SetControllers(std::make_shared<Qe::VR::PlainController>("right"), nullptr);
    m_display->SetViewVisible(11, true);
    // The radial frame 20 m ahead of the eye, its +Z toward the eye, seen through a narrow
    // lens so that its full size fills most of the picture.
    Aim(m_services.camera, glm::vec3(0.0f, 0.0f, 1.7f), glm::vec3(0.0f, 1.0f, 0.0f), 1.25f);
    const glm::mat4 radial(glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, -1, 0, 0),
                           glm::vec4(0.0f, 20.0f, 1.7f, 1.0f));
    m_display->SetRadialTransform(radial, true);
    m_display->StartScaleTimer(true);
    auto litArea = [&]
    {
        m_scene->Bind();
        m_scene->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        m_display->Draw(&m_services.camera, false, true);
        m_scene->Bind();
        int lit = 0;
        for (const VeTest::RGBA8& p : m_scene->Pixels())
            lit += p.r > 127;
        return lit;
    };
    EXPECT_EQ(litArea(), 0) << "nothing at the timer's start";
    m_now += 100;
    const double half = litArea();
    m_now += 200;
    const double whole = litArea();
    m_now += 1000;
    EXPECT_EQ(litArea(), whole) << "full size from 200 ms on";
    // Half the size and nearer its origin (the quad sits 2.4 x 0.65 x s out along +Z):
    // (0.5 (20 - 1.56) / (20 - 0.78))^2 of the area.
    ASSERT_GT(whole, 5000.0);
    EXPECT_NEAR(half / whole, 0.2301, 0.01);
}
