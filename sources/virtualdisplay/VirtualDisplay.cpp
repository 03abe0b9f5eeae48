#include "virtualdisplay/VirtualDisplay.h"

#include "interactiveobject/InteractiveObject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/ScreenQuad.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qetime/GetMilliseconds.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/VirtualDisplayServices.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace
{
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kPi = 3.14159265358979323846f;
// The side tool menus and the tool list sit this far out, as a fraction of the radius.
constexpr float kSideOffset = 0.7017544f;
// The toolbars sit this far out.
constexpr float kToolbarOffset = 0.6825938f;
constexpr float kSideTurn = 0.8f;
constexpr float kSideDepth = 0.225f;
// Per second, so that a tool menu opens or closes in 0.2 s.
constexpr float kToolMenuSpeed = 5.0f;

glm::mat4 Translate(float x, float y, float z)
{
    return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z));
}
glm::mat4 RotateX(float angle)
{
    return glm::rotate(glm::mat4(1.0f), angle, glm::vec3(1.0f, 0.0f, 0.0f));
}
glm::mat4 RotateY(float angle)
{
    return glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 1.0f, 0.0f));
}
glm::mat4 Scale(float s)
{
    return glm::scale(glm::mat4(1.0f), glm::vec3(s));
}

// The podium (half-height 0.15) in the panel frame, the main panel's half-height h0 above
// it. In a headset it hangs below the navigation bar, where the user looks down to it. The
// desktop camera sees 30 degrees below its axis, which at the panel's distance is only
// 8 degrees below the main panel: there the podium rises over the panel's lower edge, a
// little nearer, its middle some 21 degrees down, so that all of its controls are in the
// window; it is drawn and pointed at over the panel while both are up.
glm::mat4 PodiumPlacement(float h0, bool headset)
{
    if (headset)
        return Translate(0.0f, -(0.15f + h0 + 0.25f), 0.05f) * RotateX(-0.2f);
    return Translate(0.0f, -(h0 - 0.05f), 0.1f) * RotateX(-0.2f);
}

// (k, h) of the aspect k R A / h of views 0 to 8, h < 0 standing for the prompt height.
constexpr float kWidthFactor[9] = {1.0f, 0.612f, 0.4f, 0.4f, 0.4f, 0.4f, 0.8f, 0.65f, 0.52f};
} // namespace

VirtualDisplay::VirtualDisplay()
{
    for (int32_t v = 0; v < kViewCount; ++v)
        m_hidden[size_t(v)] = v >= kPrompt;
    m_placement.fill(glm::mat4(1.0f));
    m_cursorHidden.fill(true);
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_vertexBuffer || m_indexBuffer)
    {
        auto& gl = OpenGL::Get();
        if (gl.DeleteBuffers)
        {
            const GLuint buffers[2] = {m_vertexBuffer, m_indexBuffer};
            gl.DeleteBuffers(2, buffers);
        }
    }
}

int64_t VirtualDisplay::Now() const
{
    return m_clock ? m_clock() : GetMilliseconds();
}

void VirtualDisplay::Init(VirtualDisplayServices* core, Qe::IMaterialFactory*, int32_t columns,
                          int32_t rows, const glm::vec2& size, float angleScale, const glm::ivec2&)
{
    m_core = core;
    m_size = size;
    m_angleScale = angleScale;
    m_wristSize = glm::vec2(0.08f, 0.02f);
    m_wristAngle = 0.667f;
    m_aspect[kWristMenu] = 3.5f;
    m_aspect[kSecondaryRadial] = m_aspect[kPrimaryRadial] = 1.0f;
    m_wristOffset = RotateX(-kHalfPi) * Translate(0.0f, -0.25f, 0.05f);
    m_radialOffset = Translate(0.0f, 0.0f, 2.4f) * Scale(3.0f);
    m_promptOffset = Translate(0.0f, 0.05f, 0.05f);

    m_activeView = {-1, -1};
    for (int32_t v = 0; v < kViewCount; ++v)
    {
        m_targets[size_t(v)] = std::make_unique<Qe::FBO>();
        m_locked[size_t(v)] = false;
        for (int32_t hand = 0; hand < 2; ++hand)
        {
            m_pressed[Slot(v, hand)] = m_inside[Slot(v, hand)] = false;
            m_cursorHidden[Slot(v, hand)] = true;
        }
    }
    ResetSize();
    m_dpi = glm::ivec2(72, 72);

    m_panelProgram =
        ShaderCache::Instance().GetProgram("VirtualDisplay.fs", "VirtualDisplayCurved.vs");
    m_sizeLocation = m_panelProgram->GetUniform("u_size").location;
    m_angleLocation = m_panelProgram->GetUniform("u_angle").location;
    m_curvedLocation = m_panelProgram->GetUniform("u_curved").location;
    m_spriteProgram = ShaderCache::Instance().GetProgram("SpriteTextured.fs", "SpriteTextured.vs");
    m_quad = std::make_unique<ScreenQuad>();
    m_quad->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));

    m_needsReposition = true;
    m_laserPointer = TextureManager::Instance().GetTexture("LaserPointer.pvr", false);
    m_radialTexture = TextureManager::Instance().GetTexture("fixedRadialMenu.pvr", false);

    // The panel mesh: a grid of columns x rows vertices over [0, 1]^2, row by row.
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    columns = std::max(columns, 2);
    rows = std::max(rows, 2);
    for (int32_t k = 0; k < rows; ++k)
        for (int32_t l = 0; l < columns; ++l)
        {
            vertices.push_back(float(l) / float(columns - 1));
            vertices.push_back(float(k) / float(rows - 1));
        }
    for (int32_t k = 0; k + 1 < rows; ++k)
        for (int32_t l = 0; l + 1 < columns; ++l)
        {
            const uint32_t i = uint32_t(k * columns + l);
            const uint32_t c = uint32_t(columns);
            indices.insert(indices.end(), {i, i + 1, i + c, i + 1, i + 1 + c, i + c});
        }
    m_indexCount = int32_t(indices.size());

    const float h0 = m_size.y;
    m_handleOffset = Translate(0.0f, -(h0 + 0.12f), -0.9f) * RotateX(-0.1308997f) * RotateY(kPi);
    m_handleOffsetInverse = glm::inverse(m_handleOffset);

    auto& gl = OpenGL::Get();
    GLuint buffers[2] = {0, 0};
    gl.GenBuffers(2, buffers);
    m_vertexBuffer = buffers[0];
    m_indexBuffer = buffers[1];
    gl.BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                  GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)),
                  indices.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    const float r = m_size.x;
    m_placement[kMainView] = glm::mat4(1.0f);
    m_placement[kNavigationBar] = Translate(0.0f, -(0.12f + h0 + 0.05f), 0.05f) * RotateX(-0.2f);
    m_placement[kRightToolbar] = Translate(kToolbarOffset * r, -(0.08f + h0 + 0.03f), 0.25f) *
                                 RotateY(-kSideTurn) * RotateX(-0.2f);
    m_placement[kLeftToolbar] = Translate(-kToolbarOffset * r, -(0.08f + h0 + 0.03f), 0.25f) *
                                RotateY(kSideTurn) * RotateX(-0.2f);
    m_placement[kRightToolMenu] =
        Translate(kSideOffset * r, 0.0f, kSideDepth) * RotateY(-kSideTurn);
    m_placement[kLeftToolMenu] = Translate(-kSideOffset * r, 0.0f, kSideDepth) * RotateY(kSideTurn);
    m_placement[kViewerPodium] = PodiumPlacement(h0, true);
    m_rightToolList = m_placement[kRightToolMenu];
    m_leftToolList = m_placement[kLeftToolMenu];
}

void VirtualDisplay::RecreateTarget(int32_t view, int32_t width, int32_t height, bool main)
{
    std::unique_ptr<Qe::FBO>& target = m_targets[size_t(view)];
    target = std::make_unique<Qe::FBO>();
    target->Init(std::max(width, 1), std::max(height, 1), main, true, true, main);
}

void VirtualDisplay::ResetSize()
{
    const float r = m_size.x;
    const float a = m_angleScale;
    for (int32_t v = 0; v <= kToolList; ++v)
    {
        const float h = v == kMainView                            ? m_size.y
                        : v == kNavigationBar                     ? 0.12f
                        : v == kRightToolbar || v == kLeftToolbar ? 0.08f
                        : v == kViewerPodium                      ? 0.15f
                        : v == kPrompt                            ? m_promptHeight
                                                                  : 0.4f;
        m_aspect[size_t(v)] = kWidthFactor[v] * r * a / h;
    }
    if (!m_targets[0])
        return;
    const int32_t w0 = int32_t(m_aspect[0] * 1024.0f);
    RecreateTarget(kMainView, w0, 1024, true);
    for (int32_t v : {kNavigationBar, kViewerPodium, kRightToolbar, kLeftToolbar, kPrompt})
    {
        const float k = kWidthFactor[v];
        RecreateTarget(v, int32_t(float(w0) * k), int32_t(float(w0) * k / m_aspect[size_t(v)]),
                       false);
    }
    const int32_t side = int32_t(std::sqrt(0.4f / 0.25f) * 1024.0f);
    for (int32_t v : {kRightToolMenu, kLeftToolMenu, kToolList})
        RecreateTarget(v, int32_t(float(side) * m_aspect[size_t(v)]), side, false);
    RecreateTarget(kWristMenu, int32_t(50.0f * m_aspect[kWristMenu]), 50, false);
    for (int32_t v : {kSecondaryRadial, kPrimaryRadial})
        RecreateTarget(v, int32_t(400.0f * m_aspect[size_t(v)]), 400, false);
}

void VirtualDisplay::SetPromptHeight(float height, bool replace)
{
    if (!(height > 0.0f) || !std::isfinite(height))
        return;
    m_promptHeight = height;
    m_aspect[kPrompt] = 0.65f * m_size.x * m_angleScale / height;
    if (m_targets[kPrompt])
    {
        const int32_t w0 = int32_t(m_aspect[0] * 1024.0f);
        const float x = float(w0) * 0.65f;
        RecreateTarget(kPrompt, int32_t(x), int32_t(x / m_aspect[kPrompt]), false);
    }
    if (!replace)
        return;
    m_promptResizing = true;
    const uint32_t placement = ++m_promptPlacements;
    std::weak_ptr<int> alive = m_lifetime;
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, placement, alive](TaskManager::Task::Completion& completion)
        {
            completion = [this, placement, alive]
            {
                if (alive.expired() || placement != m_promptPlacements)
                    return;
                if (Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr)
                {
                    const glm::vec3 eye = camera->GetPosition();
                    const glm::vec3 forward = camera->GetForward();
                    const glm::mat4 look =
                        glm::lookAtRH(eye, eye + forward, glm::vec3(0.0f, 0.0f, 1.0f));
                    m_promptBase = glm::inverse(
                        look * glm::translate(glm::mat4(1.0f),
                                              -1.25f * forward + glm::vec3(0.0f, 0.0f, 0.1f)));
                }
                m_promptResizing = false;
            };
        }));
}

void VirtualDisplay::ChangeWristMenuWidthHeight(float widthScale)
{
    if (!(widthScale > 0.0f) || !std::isfinite(widthScale))
        return;
    m_wristSize = glm::vec2(0.08f, 0.02f);
    m_wristAngle = 0.667f * widthScale;
    m_aspect[kWristMenu] = 3.5f * widthScale;
    if (m_targets[kWristMenu])
        RecreateTarget(kWristMenu, int32_t(50.0f * 3.5f * widthScale), 50, false);
}

namespace
{
// The world's up, unless the view runs along it (straight up or down), where it gives the
// panel no sideways axis: then the top of the camera's image, or the world's +Y when the
// camera has none either.
glm::vec3 PanelUp(const Qe::Camera& camera, const glm::vec3& forward)
{
    const auto across = [&forward](const glm::vec3& up)
    {
        const float length = glm::length(glm::cross(forward, up));
        return std::isfinite(length) && length > 1e-3f * glm::length(up);
    };
    const glm::vec3 world(0.0f, 0.0f, 1.0f);
    if (across(world))
        return world;
    const glm::vec3 image(camera.GetViewMatrix()[1]);
    if (across(image))
        return image;
    return glm::vec3(0.0f, 1.0f, 0.0f);
}
} // namespace

void VirtualDisplay::PlaceInFront()
{
    Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;
    if (!camera)
        return;
    const glm::vec3 eye = camera->GetPosition();
    glm::vec3 forward = camera->GetForward();
    // A camera without a direction yet gives nothing to place by.
    if (!(glm::length(forward) > 0.0f) || !std::isfinite(glm::length(eye)))
        return;
    if (m_levelDirection)
    {
        m_levelDirection = false;
        const glm::vec3 level(forward.x, forward.y, 0.0f);
        // Looking straight up or down there is no horizontal direction to level: the
        // panel is placed along the view then.
        if (glm::length(level) > 1e-6f)
            forward = glm::normalize(level);
    }
    const glm::mat4 look = glm::lookAtRH(eye, eye + forward, PanelUp(*camera, forward));
    const glm::mat4 placed =
        look * glm::translate(glm::mat4(1.0f), -1.25f * forward + glm::vec3(0.0f, 0.0f, 0.1f));
    m_panelFrame = m_promptBase = glm::inverse(placed);
    m_placement[kViewerPodium] = PodiumPlacement(m_size.y, m_core->IsHeadsetInUse());
    m_needsReposition = false;
    if (m_handle)
    {
        const glm::mat4 handle = m_panelFrame * m_handleOffset;
        m_handle->SetFromMatrix(handle);
        m_handle->SetEnabled(true);
    }
}

void VirtualDisplay::Update(float dt)
{
    if (m_needsReposition)
        PlaceInFront();
    StepToolMenu(kLeftToolMenu, dt);
    StepToolMenu(kRightToolMenu, dt);
}

void VirtualDisplay::StepToolMenu(int32_t view, float dt)
{
    const bool right = view == kRightToolMenu;
    ToolMenuMotion& menu = m_toolMenus[right ? 1 : 0];
    if (menu.state == 0)
    {
        if (m_hidden[size_t(view)])
            return;
        menu.progress -= kToolMenuSpeed * dt;
        if (menu.progress <= 0.0f)
        {
            menu.progress = 0.0f;
            m_hidden[size_t(view)] = true;
        }
    }
    else if (menu.state == 1)
    {
        if (menu.progress >= 1.0f)
            return;
        menu.progress = std::min(menu.progress + kToolMenuSpeed * dt, 1.0f);
    }
    else
        return;
    const float x = 0.75f * m_size.y * m_aspect[size_t(view)];
    const glm::vec3 c(x - float(menu.slot) * x, m_size.y, 0.0f);
    const float sign = right ? 1.0f : -1.0f;
    m_placement[size_t(view)] = Translate(sign * kSideOffset * m_size.x, 0.0f, kSideDepth) *
                                RotateY(-sign * kSideTurn) * glm::translate(glm::mat4(1.0f), -c) *
                                Scale(menu.progress) * glm::translate(glm::mat4(1.0f), c);
}

void VirtualDisplay::TransitionToolMenu(bool right, int32_t state, int32_t slot)
{
    ToolMenuMotion& menu = m_toolMenus[right ? 1 : 0];
    if (state == 0)
    {
        menu.state = 0;
        menu.progress = 1.0f;
    }
    else if (state == 1)
    {
        menu.state = 1;
        menu.progress = 0.0f;
        m_hidden[size_t(right ? kRightToolMenu : kLeftToolMenu)] = false;
    }
    menu.slot = slot;
}

void VirtualDisplay::TransitionLeftToolMenu(int32_t state, int32_t slot)
{
    TransitionToolMenu(false, state, slot);
}

void VirtualDisplay::TransitionRightToolMenu(int32_t state, int32_t slot)
{
    TransitionToolMenu(true, state, slot);
}

bool VirtualDisplay::IsViewVisible(int32_t view) const
{
    if (!IsValidView(view) || m_hidden[size_t(view)])
        return false;
    if (view <= kToolList)
        return true;
    if (view == kWristMenu)
        return m_primary && m_secondary;
    if (view == kSecondaryRadial || view == kSecondaryMarkers)
        return m_secondary != nullptr;
    return m_primary != nullptr;
}

void VirtualDisplay::SetViewVisible(int32_t view, bool visible)
{
    if (!IsValidView(view))
        return;
    const bool wasHidden = m_hidden[size_t(view)];
    m_hidden[size_t(view)] = !visible;
    if (view == kViewerPodium && visible && wasHidden)
        m_needsReposition = true;
    if (view == kToolList && !visible && m_core)
        m_core->OnToolListClosed();
}

bool VirtualDisplay::IsViewLocked(int32_t view) const
{
    return IsValidView(view) && m_locked[size_t(view)];
}

void VirtualDisplay::SetViewLocked(int32_t view, bool locked)
{
    if (IsValidView(view))
        m_locked[size_t(view)] = locked;
}

bool VirtualDisplay::HasHandleMenu() const
{
    for (int32_t v = kRightToolbar; v <= kPrompt; ++v)
        if (!m_hidden[size_t(v)])
            return true;
    return (!m_hidden[kWristMenu] && m_primary && m_secondary) ||
           (!m_hidden[kSecondaryRadial] && m_secondary) || (!m_hidden[kPrimaryRadial] && m_primary);
}

void VirtualDisplay::SetToolListPrimary(bool primary)
{
    m_toolList = primary ? m_rightToolList : m_leftToolList;
}

bool VirtualDisplay::GetIsToolListPrimary() const
{
    return m_toolList == m_rightToolList;
}

glm::mat4 VirtualDisplay::GetViewerPodiumTransform() const
{
    return m_panelFrame * m_placement[kViewerPodium];
}

void VirtualDisplay::ResetPosition(bool level, bool force)
{
    if (m_locationLocked && !force)
        return;
    m_needsReposition = true;
    if (level)
        m_levelDirection = true;
}

void VirtualDisplay::SetControllers(Qe::VR::IControllerPtr primary,
                                    Qe::VR::IControllerPtr secondary)
{
    m_primary = std::move(primary);
    m_secondary = std::move(secondary);
}

void VirtualDisplay::SetRadialTransform(const glm::mat4& transform, bool primary)
{
    m_radial[primary ? 1 : 0].transform = transform;
}

glm::mat4 VirtualDisplay::GetRadialTransform(bool primary) const
{
    return m_radial[primary ? 1 : 0].transform;
}

void VirtualDisplay::SetSelectedRadial(int32_t section, bool primary)
{
    m_radial[primary ? 1 : 0].selected = section;
}

void VirtualDisplay::SetActiveRadialSections(bool primary, int32_t mask)
{
    m_radial[primary ? 1 : 0].activeSections = mask;
}

void VirtualDisplay::StartScaleTimer(bool primary)
{
    RadialState& radial = m_radial[primary ? 1 : 0];
    radial.timerElapsed = 0;
    radial.timerStart = Now();
}

void VirtualDisplay::TrigerFadeOut()
{
    m_fadeStart = Now();
}

void VirtualDisplay::SetHandleObject(std::shared_ptr<InteractiveObject> handle)
{
    m_handle = std::move(handle);
    if (!m_handle)
        return;
    if (auto* sphere = dynamic_cast<InteractiveSphere*>(m_handle.get()))
        sphere->SetRadius(0.1f);
    m_handle->SetEnabled(false);
}

void VirtualDisplay::SetHandleObjectTransform(const glm::mat4& transform)
{
    if (m_handle)
        m_handle->SetFromMatrix(transform);
    m_needsReposition = false;
}

void VirtualDisplay::SetIsHandleObjectDragged(bool dragged)
{
    if (!m_handle)
        return;
    if (dragged && !m_handleDragged && m_handle->onGrab)
        m_handle->onGrab();
    if (!dragged && m_handleDragged && m_handle->onRelease)
        m_handle->onRelease();
    m_handleDragged = dragged;
    m_handle->SetGrabbed(dragged);
    if (dragged)
        m_handle->SetMoved(true);
}

void VirtualDisplay::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_handle)
        m_handle->SetEnabled(enabled);
}

void VirtualDisplay::Bind(int32_t view)
{
    Qe::FBO* target = GetFrameBuffer(view);
    if (!target)
        return;
    auto& gl = OpenGL::Get();
    gl.Disable(GL_CULL_FACE);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_savedFramebuffer);
    target->Bind();
    int width = 0, height = 0;
    target->GetSize(width, height);
    gl.Viewport(0, 0, width, height);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    TextEngine& text = TextEngine::Instance();
    text.SetViewportSize(glm::ivec2(width, height));
    text.SetDPI(m_dpi.x, m_dpi.y);
}

void VirtualDisplay::UnBind()
{
    TextEngine::Instance().Flush();
    auto& gl = OpenGL::Get();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_savedFramebuffer));
}

ViewSurface VirtualDisplay::GetSurface(int32_t view) const
{
    ViewSurface surface;
    if (Qe::FBO* target = GetFrameBuffer(view))
    {
        int width = 0, height = 0;
        target->GetSize(width, height);
        surface.width = width;
        surface.height = height;
        surface.aspect = height > 0 ? float(width) / float(height) : 1.0f;
    }
    surface.pointScaleX = 72.0f / float(m_dpi.x);
    surface.pointScaleY = 72.0f / float(m_dpi.y);
    return surface;
}

glm::mat4 VirtualDisplay::GetProjectionMatrix(int32_t view) const
{
    glm::mat4 projection(1.0f);
    if (Qe::FBO* target = GetFrameBuffer(view))
    {
        int width = 0, height = 0;
        target->GetSize(width, height);
        if (width > 0)
            projection[0][0] = float(height) / float(width);
    }
    return projection;
}

Qe::FBO* VirtualDisplay::GetFrameBuffer(int32_t view) const
{
    return IsValidView(view) ? m_targets[size_t(view)].get() : nullptr;
}

float VirtualDisplay::GetAspect(int32_t view) const
{
    return IsValidView(view) ? m_aspect[size_t(view)] : 0.0f;
}

float VirtualDisplay::HalfWidth(float widthFactor) const
{
    return m_size.x * std::sin(widthFactor * m_angleScale);
}

glm::mat4 VirtualDisplay::LocalPlacement(int32_t view) const
{
    if (view == kToolList)
        return m_toolList;
    return view >= 0 && view <= kViewerPodium ? m_placement[size_t(view)] : glm::mat4(1.0f);
}

glm::mat4 VirtualDisplay::GetViewModelMatrix(int32_t view) const
{
    if (view == kPrompt)
        return m_promptBase * m_promptOffset;
    if (view == kWristMenu)
        return m_wristBase * m_wristOffset;
    return m_panelFrame * LocalPlacement(view);
}

glm::vec2 VirtualDisplay::GetViewHalfExtents(int32_t view) const
{
    switch (view)
    {
    case kMainView:
        return {HalfWidth(1.0f), m_size.y};
    case kNavigationBar:
        return {HalfWidth(0.612f), 0.12f};
    case kRightToolbar:
    case kLeftToolbar:
        return {HalfWidth(0.4f), 0.08f};
    case kRightToolMenu:
    case kLeftToolMenu:
        return {HalfWidth(0.4f), 0.4f};
    case kViewerPodium:
        return {HalfWidth(0.8f), 0.15f};
    case kPrompt:
        return {HalfWidth(0.65f), m_promptHeight};
    case kToolList:
        return {0.52f * m_angleScale * m_size.x, 0.4f};
    case kWristMenu:
        return {std::sin(m_wristAngle) * m_wristSize.x, m_wristSize.y};
    default:
        return {0.0f, 0.0f};
    }
}

glm::vec2 VirtualDisplay::GetCursorPosition(int32_t view, int32_t hand) const
{
    return IsValidView(view) ? m_cursor[Slot(view, hand)] : glm::vec2(0.0f);
}

bool VirtualDisplay::IsCursorHidden(int32_t view, int32_t hand) const
{
    return !IsValidView(view) || m_cursorHidden[Slot(view, hand)];
}
