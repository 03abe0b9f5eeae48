// Drawing a frame: the views the VR back end asks for, each with the scene of one view
// (NonGUIDraw), the GUI passes around them, post-processing and the desktop overlay.
#include "veapplication/detail/ApplicationCaptureRenderer.h"
#include "veapplication/veApplication.h"

#include "audio/AudioScene.h"
#include "avatarmanager/AvatarManager.h"
#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/drawingmanager/DrawingManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/HUD.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MirrorMode.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "primativemeshrenderer/PrimativeMeshRenderer.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "studio/DroneCamera.h"
#include "studio/Podium.h"
#include "toolchain/Toolchain.h"
#include "viewmanipulators/CameraFreeFlightController.h"
#include "viewmanipulators/MonitorLaser.h"
#include "virtualdisplay/FlipMenu.h"
#include "virtualdisplay/ScreenSaver.h"
#include "virtualdisplay/Tablet.h"
#include "virtualdisplay/Teleprompter.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/Wristwatch.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "vrroom/RoomManager.h"

#include <cmath>
#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

namespace
{
// The pixels per radian of a view of this height and vertical field of view factor
// (1 / (2 atan(tan(fov / 2)))) for 60 degrees: h x 0.95492965.
constexpr float kPixelsPerRadianAt60 = 0.95492965f;

// How far a video capture has come: the key frames' time while neither a narration nor a
// presentation plays, else the presentation's or the narration's own progress.
float CaptureProgress(Core* core)
{
    const PresentationManager* presentation = core->GetPresentationManager();
    const NarrationPlayer* narration = core->GetNarrationPlayer();
    const bool presenting =
        presentation && presentation->GetState() == PresentationManager::Playing;
    const bool narrating = narration && narration->GetState() == 2;
    if (presenting)
    {
        const float duration = presentation->GetCurrentPlayingPresentationDuration();
        return duration > 0.0f ? presentation->GetElapsedSeconds() / duration : -1.0f;
    }
    if (narrating)
        return narration->GetPlaybackPercentage();
    const KeyFrameManager* keyFrames = core->GetKeyFrameManager();
    const int32_t end = keyFrames->GetEndTime();
    return end > 0 ? float(keyFrames->GetTime()) / float(end) : -1.0f;
}
} // namespace

void veApplication::DrawAll()
{
    if (!m_core || !m_hasGlfw)
        return;
    auto& gl = OpenGL::Get();
    Core* core = m_core;
    struct DrawingFrame
    {
        bool& flag;
        explicit DrawingFrame(bool& f) : flag(f) { flag = true; }
        ~DrawingFrame() { flag = false; }
    } drawing(m_drawingFrame);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, m_screenSizes.m_framebufferWidth, m_screenSizes.m_framebufferHeight);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    PreDrawGUI();
    ApplicationCaptureRenderer captureRenderer(*this);
    core->GetCaptureManager()->DoOffScreenRender(&captureRenderer);
    core->GetHUD()->AddIndicatorBillboards();
    VRSelector* selector = core->GetVRSelector();
    if (m_isIconified && !selector->ShouldUseVirtualDisplay())
        return;

    const std::shared_ptr<Qe::VR::IVR> vr = selector->GetVR();
    if (!vr)
        return;
    vr->SetScreenBufferSizes(m_screenSizes);

    // Level of detail of the orthogonal patches, before any view draws.
    VoxelProject* project = BaseProject::ToVoxelProject(core->GetProject());
    VoxelProject* attached = core->GetAttachedProject();
    if (project && project->GetOctree())
    {
        project->GetOctree()->RenderOrthogonalPatches();
        if (attached && attached->GetOctree())
            attached->GetOctree()->RenderOrthogonalPatches();
    }

    Qe::Camera* camera = core->GetCamera();
    Qe::VRWorldTransform* world = core->GetVRWorldTransform();
    for (int32_t i = 0; i < vr->GetEyeCount(); ++i)
    {
        Qe::VR::EyeRenderInfo info;
        vr->RefreshMultisampling();
        const bool msaa = ConfigManager::GetBoolVariable("MSAA");
        vr->BeginEye(i, info);
        SetVRViewportSize(
            Qe::ScreenBufferSizes{info.m_width, info.m_height, info.m_width, info.m_height});
        SetFOV(info.m_tangents[0], info.m_tangents[1], info.m_tangents[2], info.m_tangents[3]);

        // On the desktop the world's base follows the camera's heading, so that the
        // tools held in front of the viewer turn with the view.
        glm::mat4 base(1.0f);
        if (vr->GetEyeCount() == 1)
        {
            const glm::vec3 f = camera->GetForward();
            const float h = std::sqrt(f.x * f.x + f.y * f.y);
            const glm::mat4 a(glm::vec4(0.0f, -1.0f, 0.0f, 0.0f), glm::vec4(-f.z, 0.0f, h, 0.0f),
                              glm::vec4(-h, 0.0f, -f.z, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
            base = glm::rotate(glm::mat4(1.0f), 1.570796f, glm::vec3(0.0f, 0.0f, 1.0f)) * a;
        }
        world->SetBaseMatrix(base);
        world->SetAnchorPoint(glm::vec3(0.0f));
        m_hasEyePose = vr->GetEyeCount() == 2;
        m_eyeInRoom = glm::translate(glm::mat4(1.0f), info.m_position) * info.m_rotation;

        const int32_t target = int32_t(vr->GetEyeDepthTexture(i));
        vr->BindRenderTarget();
        NonGUIDraw(target, vr->IsMultisampled(), true, false, false, 60.0f);
        if (msaa)
            vr->EndEyeMultisampled(i, 16);
        else
            vr->EndEye(i);

        MonitorLaser* laser = core->GetMonitorLaser();
        if (i % 2 == 0)
        {
            laser->SetLeftEyePosition(camera->GetPosition());
            laser->SetLeftEyeProjection(camera->GetProjectionMatrix());
            laser->SetLeftEyeView(camera->GetViewProjectionMatrix());
        }
        else
        {
            laser->SetRightEyePosition(camera->GetPosition());
            laser->SetRightEyeProjection(camera->GetProjectionMatrix());
            laser->SetRightEyeView(camera->GetViewProjectionMatrix());
        }
    }

    core->GetMultiplayerClient()->UpdateHeadTransform(
        glm::translate(glm::mat4(1.0f), world->GetTrackedWorldPosition()) * world->GetMatrix());
    Qe::ScreenBufferSizes mirror = m_screenSizes;
    if (core->GetDroneCamera()->GetIsDroneEnabled() &&
        !core->GetKeyFrameManager()->GetIsCapturing())
        mirror = Qe::ScreenBufferSizes();
    vr->SubmitFrame(mirror);
    ApplicationCaptureRenderer grabRenderer(*this);
    core->GetCaptureManager()->OnScreenRenderDone(&grabRenderer);

    ClearFrameGeometry();
    if (!m_isIconified)
        DrawMonitorOnly();

    gl.Enable(GL_FRAMEBUFFER_SRGB);
    m_inputConsumed = false;
    CheckGLErrors(false);
    Qe::Shader::ResetCurrentProgram();
}

void veApplication::EndFrame()
{
    if (m_cameraController)
        m_cameraController->NoteFrameEnd();
}

void veApplication::RenderPendingCaptures()
{
    if (!m_core || !m_hasGlfw || m_core->GetKeyFrameManager()->GetIsCapturing())
        return;
    ApplicationCaptureRenderer captureRenderer(*this);
    m_core->GetCaptureManager()->DoOffScreenRender(&captureRenderer);
}

void veApplication::ClearFrameGeometry()
{
    if (!m_core || !m_core->GetGeometryRenderer())
        return;
    Core* core = m_core;
    core->GetGeometryRenderer()->Clear(false);
    core->GetInstancedMeshRenderer()->Clear();
    core->GetRoom()->SetHighlightedChair(false, glm::mat4(1.0f));
    for (VoxelProject* each :
         {BaseProject::ToVoxelProject(core->GetProject()), core->GetAttachedProject()})
    {
        if (!each)
            continue;
        each->ResetDataSliceRenderer();
        if (DrawingManager* drawings = each->GetDrawingManager())
            drawings->ResetFrameBuffers();
    }
}

void veApplication::SetFOV(float left, float right, float up, float down)
{
    if (!m_core)
        return;
    Qe::Camera* camera = m_core->GetCamera();
    camera->SetFrustumTangents(left, right, up, down);
    const float angle = std::atan(up) + std::atan(down);
    if (angle > 0.0f)
        camera->SetPixelsPerRadian(float(m_vrSizes.m_framebufferHeight) / angle);
}

void veApplication::PreDrawGUI()
{
    auto& gl = OpenGL::Get();
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    gl.Disable(GL_DEPTH_TEST);
    m_core->GetTeleprompter()->RenderToTexture();
    m_core->GetTablet()->PreDrawGUI();
    m_core->GetMenuStateMachine()->OnUIPreRender();
    m_core->GetMenuStateMachine()->OnNarratorUIPreRender();
    m_core->GetHUD()->PreRender();
    CheckGLErrors(false);
}

void veApplication::DrawGUI(bool drawMenus, bool /*ignored*/)
{
    auto& gl = OpenGL::Get();
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    if (drawMenus)
        m_core->GetMenuStateMachine()->OnUIRender(m_core->GetCamera());
    gl.Enable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.Enable(GL_DEPTH_TEST);
    CheckGLErrors(false);
}

void veApplication::DrawDebugGUI()
{
    OpenGL::Get().Enable(GL_FRAMEBUFFER_SRGB);
    m_inputConsumed = false;
    CheckGLErrors(false);
}

void veApplication::DrawMonitorOnly()
{
    auto& gl = OpenGL::Get();
    gl.Viewport(0, 0, m_screenSizes.m_framebufferWidth, m_screenSizes.m_framebufferHeight);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Disable(GL_DEPTH_TEST);
    TextEngine::Instance().SetViewportSize(
        glm::ivec2(m_screenSizes.m_framebufferWidth, m_screenSizes.m_framebufferHeight));
    TextEngine::Instance().SetDPI(92, 92);
    m_core->GetVRSelector()->Draw();
    CheckGLErrors(false);
}

void veApplication::DrawPostProcessing(bool /*ignored*/)
{
    if (!m_fxaa)
        return;
    m_fxaa->UpdateEnabled();
    if (!m_fxaa->IsAnyEnabled())
        return;
    auto& gl = OpenGL::Get();
    GLint previous = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    m_fbo->BindForDraw();
    m_fbo->Resize(m_vrSizes.m_windowWidth, m_vrSizes.m_windowHeight);
    gl.BlitFramebuffer(0, 0, m_vrSizes.m_framebufferWidth, m_vrSizes.m_framebufferHeight, 0, 0,
                       m_vrSizes.m_framebufferWidth, m_vrSizes.m_framebufferHeight,
                       GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    m_fxaa->SetTextureSize(
        glm::vec2(float(m_vrSizes.m_windowWidth), float(m_vrSizes.m_windowHeight)));
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    m_fbo->BindColorTexture(0);
    m_fxaa->Draw();
}

void veApplication::NonGUIDrawCamera(bool offscreen, bool captureView, float fovY, bool thumbnail,
                                     glm::mat4& savedModel, glm::vec3& savedForward)
{
    Core* core = m_core;
    Qe::Camera* camera = core->GetCamera();
    VRSelector* selector = core->GetVRSelector();
    const std::shared_ptr<Qe::VR::IVR> vr = selector->GetVR();
    const bool useTrackedCamera =
        (selector->ShouldUseVirtualDisplay() || (vr && vr->GetEyeCount() == 2)) && !captureView &&
        !offscreen && !core->GetScreenSaver()->GetIsScreenSaverOn();
    VoxelProject* current = core->GetCurrentProject();
    const bool introPending =
        !selector->ShouldUseVirtualDisplay() && current && !current->AreClimbersDone();

    if (useTrackedCamera)
    {
        m_cameraController->SyncCameraToWorld();
        // In a headset the view is the eye's: the room pose the back end reported for it,
        // through the world transform (pictures between frames keep the last eye's).
        if (vr && vr->GetEyeCount() == 2 && m_hasEyePose)
        {
            Qe::VRWorldTransform* world = core->GetVRWorldTransform();
            const glm::mat4 m = world->GetMatrix() * m_eyeInRoom;
            camera->SetPosition(world->TransformPoint(glm::vec3(m_eyeInRoom[3])));
            camera->SetUp(glm::vec3(m[1]));
            camera->SetDirection(-glm::vec3(m[2]));
            camera->UpdateViewMatrix();
        }
    }
    else if (introPending)
    {
        camera->SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
        camera->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
        camera->SetPosition(glm::vec3(0.0f, 1.5f, 2.0f));
    }
    else
    {
        BaseProject* project = core->GetProject();
        VoxelProject* voxels = BaseProject::ToVoxelProject(project);
        if (thumbnail && voxels && project->GetTransformation())
        {
            // Looking across the stack's thinnest side, as the reset placed it in the room
            // (a flat stack stands up).
            savedModel = project->GetTransformation()->GetUnscaledTransform();
            savedForward = camera->GetForward();
            project->ResetPositionInRoom();
            const glm::vec3 s = glm::abs(glm::mat3(project->GetTransformation()->GetRotation()) *
                                         voxels->GetStackSize());
            const float m = std::min({s.x, s.y, s.z});
            const glm::vec3 position = m == s.x   ? glm::vec3(-1.0f, 0.0f, 1.4f)
                                       : m == s.y ? glm::vec3(0.0f, -1.0f, 1.4f)
                                                  : glm::vec3(0.0f, -0.001f, 2.4f);
            camera->SetPosition(position);
            camera->LookAt(glm::vec3(0.0f, 0.0f, 1.4f));
        }
        KeyFrameManager* keyFrames = core->GetKeyFrameManager();
        if (!offscreen || captureView || thumbnail)
        {
            if (keyFrames->GetIsCapturingPreview())
            {
                const glm::mat4 m = keyFrames->GetLastAddedCameraTransform();
                camera->SetPosition(glm::vec3(m[3]));
                camera->SetUp(glm::vec3(m[1]));
                camera->SetDirection(-glm::vec3(m[2]));
                camera->UpdateViewMatrix();
            }
            else
            {
                camera->SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
            }
        }
        const float aspect =
            m_vrSizes.m_framebufferHeight > 0
                ? float(m_vrSizes.m_framebufferWidth) / float(m_vrSizes.m_framebufferHeight)
                : 1.0f;
        camera->SetPerspective(fovY, aspect);
        camera->SetPixelsPerRadian(float(m_vrSizes.m_framebufferHeight) * kPixelsPerRadianAt60);
        m_smoothedHeadPosition = glm::vec3(0.0f);
        m_smoothedHeadMatrix = glm::mat4(1.0f);
    }
    camera->UpdateProjectionMatrix();
}

void veApplication::NonGUIDraw(int32_t target, bool multisample, bool /*primary*/, bool offscreen,
                               bool captureView, float fovY)
{
    Core* core = m_core;
    auto& gl = OpenGL::Get();
    Qe::Camera* camera = core->GetCamera();
    KeyFrameManager* keyFrames = core->GetKeyFrameManager();
    NarrationPlayer* narration = core->GetNarrationPlayer();
    VRSelector* selector = core->GetVRSelector();
    CaptureManager* capture = core->GetCaptureManager();
    RoomManager* room = core->GetRoom();
    const StateSync::WorldState* worldState = core->GetWorldState();

    const bool capturing = keyFrames->GetIsCapturing();
    const bool narrationPlaying = narration->GetState() == 2;
    const bool narrationPaused = narration->GetState() == 3;
    const bool thumbnail = capture->GetIsThumbnailCapture();
    const bool seekThumbnail = capture->GetIsSeekThumbnailCapture();
    const std::string captureMode = ConfigManager::GetStringVariable("videoCaptureMode");
    const bool stereo = captureMode == "Stereo 360" || captureMode == "Stereo 180";
    const bool mono360 = captureMode == "Mono 360";
    const bool anaglyphCapture = captureMode == "Anaglyph" && captureView;
    const bool virtualDisplay = selector->ShouldUseVirtualDisplay();
    const int mode = core->GetMultiplayerClient()->GetState();
    const std::shared_ptr<Qe::VR::IVR> vr = selector->GetVR();
    const int32_t eye = vr ? vr->GetCurrentEye() : 0;
    const bool passthrough =
        mode == 2 && worldState->Get<bool>(StateSync::WorldStateBlock::IsPassthroughModeEnabled);

    // 1-3: the target's state.
    if (multisample)
        gl.Enable(GL_MULTISAMPLE);
    else
        gl.Disable(GL_MULTISAMPLE);
    if (captureView)
        room->DisplaySlideRaster();
    else if (capturing)
        room->DisplayOffscreenCapture(capture->GetLastRaster(), CaptureProgress(core));
    gl.Enable(GL_STENCIL_TEST);
    gl.Viewport(0, 0, m_vrSizes.m_framebufferWidth, m_vrSizes.m_framebufferHeight);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    gl.StencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.StencilMask(0);

    // 4: the camera of this kind of view.
    glm::mat4 savedModel(1.0f);
    glm::vec3 savedForward(0.0f);
    NonGUIDrawCamera(offscreen, captureView, fovY, thumbnail, savedModel, savedForward);

    // 5: the scale bar of captures.
    if ((captureView || offscreen) && !stereo && !mono360 && !seekThumbnail &&
        ConfigManager::GetBoolVariable("renderScaleBar") && (!anaglyphCapture || eye == 1))
        core->GetHUD()->DrawScaleBar(camera);

    // 6-7: skybox and room.
    int skyboxId = ConfigManager::GetIntVariable("skyboxID");
    if (mode != 3 && skyboxId != m_lastSkyboxId)
    {
        room->HideWindows(skyboxId < 0);
        Qe::BasicEvents::GUIAction refresh;
        refresh.action = "button_octreeTab";
        refresh.argument = "refresh";
        core->GetEventManager()->Dispatch(refresh, Qe::AllChannels);
    }
    m_lastSkyboxId = skyboxId;
    if (offscreen && m_pictureSkyboxId != kSkyboxOfTheSettings)
        skyboxId = m_pictureSkyboxId;
    if (!thumbnail)
    {
        if (passthrough)
            skyboxId = -2;
        if (offscreen && m_transparentBackground)
            skyboxId = -1;
        m_renderQueue->DrawSkybox(camera, skyboxId);
        // A camera a host put outside the room sees in, past the walls and the ceiling.
        SceneNode* node = room->GetNode();
        if (node && room->Encloses(camera->GetPosition()))
        {
            m_renderQueue->Add(node);
            m_renderQueue->Draw(camera);
        }
    }

    // 8-10.
    Podium* podium = core->GetPodium();
    if (virtualDisplay && !capturing && podium->GetIsEnabled())
        podium->Draw(*m_renderQueue);
    BaseProject* project = core->GetProject();
    VoxelProject* voxels = BaseProject::ToVoxelProject(project);
    VoxelProject* attached = core->GetAttachedProject();
    for (VoxelProject* each : {voxels, attached})
        if (each && each->GetMeshSetPtr())
            each->GetMeshSetPtr()->DrawHighlighted(camera);

    // 11-13: tools and menus.
    const bool toolsVisible =
        (!offscreen || (ConfigManager::GetBoolVariable("RenderToolsForScreenshot") &&
                        core->GetDroneCamera()->GetIsDroneEnabled())) &&
        !passthrough;
    if (toolsVisible && virtualDisplay)
    {
        m_toolchain->Draw(camera);
        core->GetWristwatch()->Draw();
        core->GetTablet()->NonGUIDraw();
        core->GetFlipMenu()->NonGUIDraw(*m_renderQueue);
    }
    const bool interfacesHidden = narration->InterfacesShouldHide();
    if (!thumbnail && (!offscreen || ConfigManager::GetBoolVariable("RenderToolsForScreenshot")) &&
        !interfacesHidden)
        core->GetMenuStateMachine()->OnNarratorUIRender(camera);
    if (toolsVisible)
        m_toolchain->DrawRemoteTools(camera);

    // 14-16: the other participants, geometry and drawings.
    if (!thumbnail && (mode == 2 || mode == 4 || narrationPlaying || narrationPaused))
        DrawParticipants(captureView);
    core->GetGeometryRenderer()->DrawStandalone(*camera);
    for (VoxelProject* each : {voxels, attached})
        if (each && each->GetDrawingManager())
            each->GetDrawingManager()->Draw(*camera);

    // 17-18: post-processing and the GUI.
    if (!captureView && !offscreen)
        DrawPostProcessing();
    if (!thumbnail && (!offscreen || ConfigManager::GetBoolVariable("RenderToolsForScreenshot")) &&
        !interfacesHidden)
    {
        DrawGUI(!captureView);
        // The virtual display is laid into the depth buffer only, so that nothing drawn
        // later covers it.
        gl.DepthRange(0.0, 0.0);
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        VirtualDisplay* display = core->GetMenuStateMachine()->GetVirtualDisplay();
        const bool menuOpen = core->GetMenuStateMachine()->IsMenuOpen() && !captureView;
        if (menuOpen || display->HasHandleMenu())
            display->Draw(camera, menuOpen, false);
        gl.DepthRange(0.0, 1.0);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    // 19-20.
    if (room->GetTableMode() && !passthrough)
        room->RenderNodes(*m_renderQueue);
    gl.Disable(GL_DEPTH_TEST);
    core->GetInstancedMeshRenderer()->Draw(*m_renderQueue);
    gl.Enable(GL_DEPTH_TEST);

    // 21: the volumes, the farther one first.
    if (project)
    {
        if (core->GetDroneCamera()->GetIsDroneEnabled() ||
            core->GetScreenSaver()->GetIsScreenSaverOn())
        {
            const bool fake = captureView || core->GetScreenSaver()->GetIsScreenSaverOn();
            for (VoxelProject* each : {voxels, attached})
                if (each && each->GetOctree())
                    each->GetOctree()->SetUseFakeHeadPosition(fake);
        }
        if (!(capturing && !captureView))
        {
            const glm::vec3 anchor = core->GetVRWorldTransform()->GetAnchorWorldPosition();
            auto distance = [&anchor](BaseProject* each)
            {
                ITransformation* transformation = each->GetTransformation();
                return transformation ? glm::distance(transformation->GetPosition(), anchor) : 0.0f;
            };
            BaseProject* first = project;
            BaseProject* second = attached;
            if (second && distance(second) > distance(first))
                std::swap(first, second);
            for (BaseProject* each : {first, second})
                if (each)
                    each->OnNonUIRender(target, multisample, camera);
        }
    }
    if (!interfacesHidden)
        core->GetMenuStateMachine()->OnNonUIRender();

    // 23-24.
    if (thumbnail && project && project->GetTransformation())
    {
        project->GetTransformation()->SetTransform(savedModel);
        if (!virtualDisplay)
            camera->SetDirection(savedForward);
    }
    CheckGLErrors(false);
    gl.StencilMask(0xff);
    gl.StencilFunc(GL_ALWAYS, 1, 0xff);
}

void veApplication::DrawParticipants(bool captureView)
{
    Core* core = m_core;
    const StateSync::WorldState* world = core->GetWorldState();
    const uint32_t slots = core->GetMultiplayerClient()->GetClientSlots();
    const int own = core->GetMultiplayerClient()->GetUserId();
    const glm::vec3 viewer = captureView ? core->GetCamera()->GetPosition()
                                         : core->GetVRWorldTransform()->GetTrackedWorldPosition();
    const bool mirror = world->Get<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled);
    AvatarManager* avatars = core->GetAvatarManager();
    for (int i = 0; i < 32; ++i)
    {
        if ((mirror && i > 10) ||
            world->Get<bool>(StateSync::WorldStateBlock::IsPassthroughModeEnabled))
            break;
        if (!(slots & (1u << i)) || i == own)
            continue;
        glm::mat4 head =
            world->Get<glm::mat4>(StateSync::WorldStateBlock::HeadTransform + 64 * size_t(i));
        // A peer's head that is not finite is drawn nowhere (PlaceHead refuses it too).
        bool finite = true;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                finite = finite && std::isfinite(head[c][r]);
        if (!finite || (mirror && !MirrorMode::PlaceHead(head, i, own, core->GetRoom())))
            continue;
        const glm::vec3 position(head[3]);
        const float d = glm::distance(viewer, position);
        if (d < 0.5f && !mirror)
            continue;
        const glm::vec3 facingAxis(head * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
        const bool facing = (glm::dot(viewer - position, facingAxis) > 0.0f && d > 0.3f) || mirror;
        const int32_t colour =
            world->Get<int32_t>(StateSync::WorldStateBlock::UserColors + 4 * size_t(i));
        const glm::ivec3 rgb(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF);
        const float mouth = float(core->GetAudioScene()->GetUserAmplitude(i)) * 0.00012207031f;
        const int emotion =
            world->Get<bool>(StateSync::WorldStateBlock::InactiveUsers + size_t(i))
                ? int(Avatar::Inactive)
                : int(world->Get<uint8_t>(StateSync::WorldStateBlock::UserEmotions + size_t(i)));
        if (avatars && avatars->HasUserAvatar(i))
        {
            avatars->Draw(core->GetCamera(), i, head, mouth, Avatar::Emotion(emotion));
            if (emotion == Avatar::Party)
                core->GetGeometryRenderer()->DrawPartyHat(rgb, head);
        }
        else
            core->GetGeometryRenderer()->DrawAvatarHead(rgb, head, mouth, facing, emotion);
    }
}
