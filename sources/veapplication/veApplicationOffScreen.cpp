// Rendering the scene into images that stay in memory, and the room's cube map.
#include "veapplication/veApplication.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/HUD.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qevr/IVR.h"
#include "studio/DroneCamera.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "vrroom/RoomManager.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace
{
// Whether an off-screen image of this size can be made; the reason is logged when not.
bool CheckImageSize(glm::ivec2 size)
{
    if (size.x <= 0 || size.y <= 0)
    {
        VE_LOG_ERROR("An off-screen image of %d x %d pixels cannot be rendered", size.x, size.y);
        return false;
    }
    auto& gl = OpenGL::Get();
    GLint maxTexture = 0, maxRenderbuffer = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    const GLint limit = std::min(maxTexture, maxRenderbuffer);
    if (size.x > limit || size.y > limit)
    {
        VE_LOG_ERROR("An off-screen image of %d x %d pixels exceeds the largest the GL driver "
                     "renders (%d x %d)",
                     size.x, size.y, int(limit), int(limit));
        return false;
    }
    return true;
}
} // namespace

Raster veApplication::OffScreenRender(glm::ivec2 size, bool withAlpha, float fovY, int32_t skyboxId)
{
    if (!m_core || !m_hasGlfw)
    {
        VE_LOG_ERROR("Off-screen rendering needs the engine initialised with its window");
        return Raster();
    }
    if (!CheckImageSize(size))
        return Raster();
    Core* core = m_core;
    auto& gl = OpenGL::Get();
    const int w = size.x;
    const int h = size.y;

    // Foveation and head clipping are view-dependent shortcuts a still image must not
    // take; both come back as they were.
    VoxelProject* project = BaseProject::ToVoxelProject(core->GetProject());
    VoxelProject* attached = core->GetAttachedProject();
    std::array<std::pair<VoxelProject*, bool>, 2> foveation{
        {{project, project && project->GetIsFoveatedEnabled()},
         {attached, attached && attached->GetIsFoveatedEnabled()}}};
    for (auto& [each, was] : foveation)
        if (each && was)
            each->SetFoveated(false);
    const bool drone = core->GetDroneCamera()->GetIsDroneEnabled();
    auto headClipping = [&](bool on)
    {
        for (VoxelProject* each : {project, attached})
            if (each && each->GetOctree())
                each->GetOctree()->SetUseHeadClipping(on);
    };
    if (drone && project)
        headClipping(false);

    const bool useMSAA = ConfigManager::GetBoolVariable("useMSAA");
    const bool anaglyph = ConfigManager::GetStringVariable("videoCaptureMode") == "Anaglyph";
    core->GetHUD()->PrepareOffScreenRender();

    // Between frames the last drawn frame has emptied its immediate geometry, and a hidden
    // window has drawn none (its camera may even lack a usable up vector): prepare what a
    // frame draws first. What the picture adds to the immediate geometry goes with it,
    // unless something else was waiting there for the next frame.
    GeometryRenderer* immediate = core->GetGeometryRenderer();
    const bool betweenFrames = !m_drawingFrame;
    const bool immediateWasEmpty = immediate->GetVertices().empty();
    KeyFrameManager* keyFrames = core->GetKeyFrameManager();
    const bool captureView =
        keyFrames->GetIsCapturing() || drone || keyFrames->GetIsCapturingPreview();
    glm::mat4 savedModel(1.0f);
    glm::vec3 savedForward(0.0f);
    if (betweenFrames)
    {
        PreDrawGUI();
        core->GetHUD()->AddIndicatorBillboards();
        NonGUIDrawCamera(false, false, fovY, false, savedModel, savedForward);
    }
    else if (!captureView)
    {
        // Inside a frame (a photo the capture service takes) the camera is where the last
        // view of the previous frame left it: the picture looks from the viewer's eye, as
        // between frames. Movie and drone views place their camera themselves.
        NonGUIDrawCamera(false, false, fovY, false, savedModel, savedForward);
    }
    m_pictureSkyboxId = skyboxId;

    m_offScreenResolveFbo->Resize(w, h);
    m_offScreenResolveFbo->Bind();
    const bool multisampled = !drone && !anaglyph && useMSAA;
    if (multisampled)
    {
        m_offScreenResolveFbo->Unbind();
        m_offScreenFbo->ResizeWithDepthRenderbuffer(w, h);
        m_offScreenFbo->Bind();
    }

    Qe::Camera* camera = core->GetCamera();
    camera->SetPerspective(fovY, float(w) / float(h));
    camera->SetPixelsPerRadian(float(h) * 0.95492965f);
    SetVRViewportSize(Qe::ScreenBufferSizes{w, h, w, h});

    m_transparentBackground = withAlpha;
    const Qe::TexturePtr& depth = m_offScreenResolveFbo->GetDepthTexture();
    const int32_t resolveTarget = depth ? int32_t(depth->GetId()) : 0;

    if (drone)
    {
        NonGUIDraw(resolveTarget, false, true, true, keyFrames->GetIsCapturing() || drone, fovY);
        // The desktop shows what the drone sees.
        const GLboolean srgb = gl.IsEnabled(GL_FRAMEBUFFER_SRGB);
        gl.Disable(GL_FRAMEBUFFER_SRGB);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_offScreenResolveFbo->GetFramebuffer());
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.BlitFramebuffer(0, 0, w, h, 0, 0, m_screenSizes.m_framebufferWidth,
                           m_screenSizes.m_framebufferHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (srgb)
            gl.Enable(GL_FRAMEBUFFER_SRGB);
        if (project)
            headClipping(true);
    }
    else if (anaglyph)
    {
        const std::shared_ptr<Qe::VR::IVR> vr = core->GetVRSelector()->GetVR();
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            if (vr)
                vr->SetCurrentEye(eye);
            if (eye == 0)
                gl.ColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
            else
                gl.ColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
            NonGUIDraw(resolveTarget, false, true, true, captureView, fovY);
        }
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    else if (multisampled)
    {
        const Qe::TexturePtr& msDepth = m_offScreenFbo->GetDepthTexture();
        NonGUIDraw(msDepth ? int32_t(msDepth->GetId()) : 0, true, true, true, captureView, fovY);
        m_offScreenFbo->BindForRead();
        m_offScreenResolveFbo->BindForDraw();
        gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    else
    {
        NonGUIDraw(resolveTarget, false, true, true, captureView, fovY);
    }

    m_transparentBackground = false;
    for (auto& [each, was] : foveation)
        if (each && was)
            each->SetFoveated(true);
    m_pictureSkyboxId = kSkyboxOfTheSettings;
    if (betweenFrames && immediateWasEmpty)
        immediate->Clear(false);

    m_offScreenResolveFbo->Unbind();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_offScreenResolveFbo->BindColorTexture(0);
    return GrabScreen(size, withAlpha);
}

bool veApplication::GenerateCubeMap()
{
    if (!m_core || !m_hasGlfw)
    {
        VE_LOG_ERROR("The cube map needs the engine initialised with its window");
        return false;
    }
    constexpr int kSize = 512;
    auto& gl = OpenGL::Get();
    Qe::FBO fbo;
    if (fbo.Init(kSize, kSize, false, false, false, true) != 0)
        return false;
    gl.Viewport(0, 0, kSize, kSize);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    gl.Enable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Enable(GL_CULL_FACE);
    SceneNode* roomNode = m_core->GetRoom()->GetNode();
    Qe::Camera* camera = m_core->GetCamera();
    camera->SetPosition(glm::vec3(0.0f, 0.0f, 1.5f));

    struct Face
    {
        const char* file;
        glm::vec3 up;
        glm::vec3 direction;
    };
    static const Face kFaces[] = {
        {"xp.tga", {0, 1, 0}, {1, 0, 0}},   {"xn.tga", {0, 1, 0}, {-1, 0, 0}},
        {"yp.tga", {0, 0, -1}, {0, -1, 0}}, {"yn.tga", {0, 0, 1}, {0, 1, 0}},
        {"zp.tga", {0, 1, 0}, {0, 0, 1}},   {"zn.tga", {0, 1, 0}, {0, 0, -1}},
    };
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    bool written = true;
    for (const Face& face : kFaces)
    {
        camera->SetUp(face.up);
        camera->SetPerspective(90.0f, 1.0f);
        camera->SetDirection(face.direction);
        camera->UpdateProjectionMatrix();
        fbo.Bind();
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (roomNode)
        {
            m_renderQueue->Clear();
            m_renderQueue->Add(roomNode);
            m_renderQueue->Draw(camera);
        }
        fbo.Unbind();
        fbo.BindColorTexture(0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);

        // Uncompressed true colour, bottom row first as read back.
        uint8_t header[18] = {};
        header[2] = 2;
        header[12] = kSize & 0xFF;
        header[13] = kSize >> 8;
        header[14] = kSize & 0xFF;
        header[15] = kSize >> 8;
        header[16] = 24;
        const std::filesystem::path path = std::filesystem::current_path() / face.file;
        std::filesystem::path temporary = path;
        temporary += ".part";
        std::error_code error;
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(header), sizeof(header));
            out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
            if (!out.flush())
            {
                VE_LOG_ERROR("The cube map face %s cannot be written", path.string().c_str());
                std::filesystem::remove(temporary, error);
                written = false;
                continue;
            }
        }
        std::filesystem::rename(temporary, path, error);
        if (error)
        {
            VE_LOG_ERROR("The cube map face %s cannot be written: %s", path.string().c_str(),
                         error.message().c_str());
            std::filesystem::remove(temporary, error);
            written = false;
        }
    }
    return written;
}
