#pragma once
#include "common/VeApi.h"
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>

class ProjectPlacement;
class DVIDImageSource;
class Mesh;
class TaskManager;
namespace Qe
{
class Camera;
class Shader;
class Texture;
} // namespace Qe

// One 2-D slice of a DVID volume, shown as a textured rectangle inside a volume project.
// The project hands the grabber its metadata store when its file opens (LoadSettings:
// "dvid_server", "dvid_uuid", "dvid_datatypename" of the current experiment), calls
// Update once per frame and Draw while it renders; the slice tool requests slices.
//
// Fetching runs on one worker thread of the grabber's own; only the newest request
// matters: a request drops every fetch still waiting. The finished image is uploaded
// during Update on the main thread. Made, used and destroyed on the thread that owns
// the GL context.
//
//   auto grabber = DVIDGrabber::Create();
//   grabber->LoadSettings(project.GetDBAccessor());
//   grabber->RequestSlice(descriptor);
//   every frame: grabber->Update(dt); grabber->Draw(camera, project);
class VE_API DVIDGrabber
{
public:
    // One slice, 56 bytes.
    struct SliceDescriptor
    {
        // Centre of the rectangle, in the DVID volume's voxel coordinates.
        float center[3] = {0.0f, 0.0f, 0.0f};
        // Step per unit of SetSliceDepth.
        float normal[3] = {0.0f, 0.0f, 0.0f};
        // Image width in pixels; 0: no slice.
        int32_t width = 0;
        int32_t height = 0;
        // Displacement of one pixel along a row, and down a column (perpendicular).
        float columnAxis[3] = {0.0f, 0.0f, 0.0f};
        float rowAxis[3] = {0.0f, 0.0f, 0.0f};
    };

    // A new grabber (disabled, unconfigured, a 4 x 4 black texture, no mesh).
    static std::shared_ptr<DVIDGrabber> Create();
    // Stops and joins the worker, dropping a fetch that still waits.
    ~DVIDGrabber();
    DVIDGrabber(const DVIDGrabber&) = delete;
    DVIDGrabber& operator=(const DVIDGrabber&) = delete;

    // Keeps the store and reads the three settings; a non-empty one configures the
    // grabber with a new image source. Read only here: later changes count when the
    // project opens again.
    void LoadSettings(ProjectIO::DBAccessor store);
    // Asks for the slice in the background; nothing without an image source or with
    // width 0. Waiting requests are dropped.
    void RequestSlice(const SliceDescriptor& descriptor);
    // The slice shown, moved by steps x its normal.
    void SetSliceDepth(int steps);
    // Runs the completions of finished fetches (main thread).
    void Update(float seconds);
    // Draws the slice when enabled, placed by the project's unscaled transform.
    void Draw(Qe::Camera* camera, ProjectPlacement* project);

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsPinned() const { return m_pinned; }
    void SetPinned(bool pinned) { m_pinned = pinned; }
    bool IsConfigured() const { return m_configured; }
    glm::vec3 GetSliceNormal() const;

    // The slice shown, its image source (null until configured), the texture.
    const SliceDescriptor& GetDescriptor() const { return m_descriptor; }
    std::shared_ptr<DVIDImageSource> GetImageSource() const { return m_imageSource; }
    const std::shared_ptr<Qe::Texture>& GetTexture() const { return m_texture; }

private:
    DVIDGrabber();
    void Show(const SliceDescriptor& descriptor, const std::shared_ptr<uint8_t[]>& image);

    std::unique_ptr<Mesh> m_mesh;
    Qe::Shader* m_program = nullptr;
    std::shared_ptr<Qe::Texture> m_texture;
    SliceDescriptor m_descriptor;
    ProjectIO::DBAccessor m_store;
    std::shared_ptr<DVIDImageSource> m_imageSource;
    std::weak_ptr<DVIDGrabber> m_self;
    bool m_enabled = false;
    bool m_pinned = false;
    bool m_configured = false;
    std::unique_ptr<TaskManager> m_pool;
};
