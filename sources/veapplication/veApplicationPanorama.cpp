// Equirectangular panoramas: six square renders around the eye, resampled through the
// projector's table.
#include "veapplication/veApplication.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "narration/NarrationPlayer.h"
#include "panoramaprojection/PanoramaProjection.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"

#include <array>
#include <cmath>
#include <glm/geometric.hpp>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Half the distance between the eyes of a stereo panorama, in metres.
constexpr float kHalfEyeDistance = 0.032f;

// Face images in the projector's order: 0 down, 1 left, 2 forward, 3 right, 4 back, 5 up.
using CubeFaces = std::array<Raster, 6>;

struct Viewpoint
{
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f, 1.0f, 0.0f};
    // Nearly straight up, leaning by a hair towards the heading so that looking at the
    // zenith or the nadir still has a defined orientation.
    glm::vec3 up{0.0f, 0.0f, 1.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 horizontalForward{0.0f, 1.0f, 0.0f};
};

Viewpoint PanoramaViewpoint(Core& core)
{
    Viewpoint view;
    Qe::Camera* camera = core.GetCamera();
    view.position = camera->GetPosition();
    view.direction = camera->GetForward();
    NarrationPlayer* narration = core.GetNarrationPlayer();
    const bool narrated = core.GetKeyFrameManager()->GetIsCapturing() && narration &&
                          narration->GetState() == 2 && core.GetWorldState();
    double angle = 0.0;
    if (narrated)
    {
        view.position = core.GetWorldState()->Get<glm::vec3>(
            StateSync::WorldStateBlock::NarrationViewerPosition);
        view.direction = core.GetWorldState()->Get<glm::vec3>(
            StateSync::WorldStateBlock::NarrationViewerLookDirection);
        angle = std::atan2(view.direction.y, view.direction.x);
        view.up = glm::vec3(float(std::cos(angle) * 1e-5), float(std::sin(angle) * 1e-5), 1.0f);
    }
    else
    {
        angle = core.GetVRWorldTransform() ? core.GetVRWorldTransform()->GetRotation() : 0.0;
        view.up = glm::vec3(float(-std::sin(angle) * 1e-5), float(std::cos(angle) * 1e-5), 1.0f);
    }
    // A view straight up or down has no heading: the cube then faces along y.
    const glm::vec2 heading(view.direction.x, view.direction.y);
    const glm::vec2 flat =
        glm::length(heading) > 1e-6f ? glm::normalize(heading) : glm::vec2(0.0f, 1.0f);
    view.right = glm::vec3(flat.y, -flat.x, 0.0f);
    // The side faces stay level whatever the pitch, or the six would not close into a cube.
    view.horizontalForward = glm::vec3(flat, 0.0f);
    return view;
}

void SetFakeHead(Core& core, const glm::vec3& eye)
{
    VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    for (VoxelProject* each : {project, core.GetAttachedProject()})
        if (each && each->GetOctree())
            each->GetOctree()->SetFakeHeadPosition(eye);
}

// Each output pixel is the mean of its samples that fall on their face.
void FillPanorama(const PanoramaProjection& projector, const CubeFaces& faces, int faceSize,
                  Raster& out, int firstRow)
{
    const uint32_t width = projector.GetWidth();
    const uint32_t height = projector.GetHeight();
    for (uint32_t row = 0; row < height; ++row)
    {
        uint8_t* target = out.GetScanLinePtr(int(row) + firstRow, 0, true);
        for (uint32_t column = 0; column < width; ++column)
        {
            uint32_t sum[3] = {0, 0, 0};
            uint32_t count = 0;
            for (int s = 0; s < 16; ++s)
            {
                const PanoramaSample& sample = projector.GetSample(column, row, s);
                const int u = int(sample.u);
                const int v = int(sample.v);
                if (sample.face < 0 || sample.face > 5 || u < 0 || v < 0 || u >= faceSize ||
                    v >= faceSize)
                    continue;
                const Raster& face = faces[size_t(sample.face)];
                if (!face.Valid())
                    continue;
                const uint8_t* texel = face.GetScanLinePtr(v, 0, true) + 3 * u;
                sum[0] += texel[0];
                sum[1] += texel[1];
                sum[2] += texel[2];
                ++count;
            }
            for (int c = 0; c < 3; ++c)
                target[3 * column + c] = uint8_t(count ? sum[c] / count : sum[c]);
        }
    }
}
// The six faces seen from `eye`, each a 90-degree square render (the back one left
// empty when `skipBack`).
CubeFaces RenderCube(veApplication& app, Core& core, const Viewpoint& view, const glm::vec3& eye,
                     int faceSize, bool skipBack)
{
    Qe::Camera* camera = core.GetCamera();
    camera->SetPosition(eye);
    SetFakeHead(core, eye);
    const glm::vec3 targets[6] = {
        glm::vec3(eye.x + view.up.x, eye.y + view.up.y, eye.z - 1.0f), // down
        eye - view.right,                                              // left
        eye + view.horizontalForward,                                  // forward
        eye + view.right,                                              // right
        eye - view.horizontalForward,                                  // back
        eye + view.up,                                                 // up
    };
    CubeFaces faces;
    for (size_t i = 0; i < 6; ++i)
    {
        if (skipBack && i == 4)
            continue;
        camera->SetPosition(eye);
        camera->LookAt(targets[i]);
        faces[i] = app.OffScreenRender(glm::ivec2(faceSize, faceSize), false, 90.0f);
    }
    return faces;
}

// The projector for faces of `faceSize` pixels over `horizontalFov`, its table built;
// false (logged) when no panorama can be made.
bool PreparePanorama(PanoramaProjection& projector, int faceSize, double horizontalFov,
                     const char* what, int pixels)
{
    if (faceSize > 0 && projector.Configure(unsigned(faceSize), kPi, horizontalFov) &&
        projector.BuildTable())
        return true;
    VE_LOG_ERROR("A %s of %d pixels cannot be rendered", what, pixels);
    return false;
}

void ResetCamera(Core& core)
{
    core.GetCamera()->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    core.GetCamera()->SetPosition(glm::vec3(0.0f, 1.0f, 2.0f));
}
} // namespace

Raster veApplication::OffScreenRenderMonoVR(glm::ivec2 size, bool /*withAlpha*/)
{
    if (!m_core || !m_hasGlfw)
    {
        VE_LOG_ERROR("Panoramas need the engine initialised with its window");
        return Raster();
    }
    const int faceSize = size.x / 4;
    PanoramaProjection projector;
    if (!PreparePanorama(projector, faceSize, 2.0 * kPi, "panorama width", size.x))
        return Raster();
    Raster out = Raster::ConstructEmpty(
        Raster::RGB8, glm::ivec3(int(projector.GetWidth()), int(projector.GetHeight()), 1));
    const Viewpoint view = PanoramaViewpoint(*m_core);
    const glm::vec3 eye = view.position + kHalfEyeDistance * view.right;
    const CubeFaces faces = RenderCube(*this, *m_core, view, eye, faceSize, false);
    FillPanorama(projector, faces, faceSize, out, 0);
    ResetCamera(*m_core);
    // The resting pose is the capture's own, not a view a host chose: the next frame puts
    // the camera back where the viewer stands.
    EndFrame();
    return out;
}

Raster veApplication::OffScreenRenderStereoVR(glm::ivec2 size, bool /*withAlpha*/)
{
    if (!m_core || !m_hasGlfw)
    {
        VE_LOG_ERROR("Panoramas need the engine initialised with its window");
        return Raster();
    }
    const bool half = ConfigManager::GetStringVariable("videoCaptureMode") == "Stereo 180";
    const int faceSize = size.y / 4;
    PanoramaProjection projector;
    if (!PreparePanorama(projector, faceSize, half ? kPi : 2.0 * kPi, "stereo panorama height",
                         size.y))
        return Raster();
    const int eyeHeight = int(projector.GetHeight());
    Raster out = Raster::ConstructEmpty(Raster::RGB8,
                                        glm::ivec3(int(projector.GetWidth()), 2 * eyeHeight, 1));
    const Viewpoint view = PanoramaViewpoint(*m_core);
    for (int image = 0; image < 2; ++image)
    {
        const float side = image == 0 ? kHalfEyeDistance : -kHalfEyeDistance;
        const glm::vec3 eye = view.position + side * view.right;
        const CubeFaces faces = RenderCube(*this, *m_core, view, eye, faceSize, half);
        FillPanorama(projector, faces, faceSize, out, image * eyeHeight);
    }
    ResetCamera(*m_core);
    EndFrame();
    return out;
}
