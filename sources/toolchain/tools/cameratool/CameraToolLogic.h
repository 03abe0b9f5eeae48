#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qetexture/Texture.h"
#include "studio/CardRecord.h"
#include "toolchain/ToolchainComponent.h"

#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

class CameraToolServices;

// The camera tool's hand: while the trigger is held a wire-frame viewfinder of the picture's
// 16:9 shape is drawn in front of the viewer; the release takes the picture (the capture
// service renders the view off screen at "cameraHorizontalRes" by 9/16 of it), a flash is
// drawn and, unless "cameraToolSkipConfirmation" is set, the save prompt asks "Save the
// photo?" with "Show on TV", "Cancel" and "Save". Saving writes a PNG below the pictures
// location (a view card of the project when one is current), says where, and queues the upload
// for a logged-in user. One picture waits for its decision at a time, whichever hand took it.
class VE_API CameraToolLogic : public ToolchainComponent
{
public:
    static constexpr float kFieldOfViewDegrees = 60.0f;
    // The viewfinder frames what the picture holds.
    static constexpr float kAspect = 16.0f / 9.0f;
    static constexpr float kNear = 0.07f;
    static constexpr float kFar = 100.0f;
    static constexpr float kVertexSize = 0.001f;
    static constexpr float kPulse = 2.0f;
    static constexpr float kSavedSeconds = 1.5f;
    // The upload waits this long at most for the picture to be written.
    static constexpr int kUploadWaitPolls = 600;

    // One upload of a saved picture: the local file below the pictures location and its key.
    struct Upload
    {
        std::string path;
        std::string key;
    };

    explicit CameraToolLogic(Tool* tool);
    ~CameraToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<CameraToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }

    // The prompt's actions.
    void SavePhoto();
    void CancelPhoto();
    void ShowPhotoOnTV();

    // The file name of a picture saved without a project, from the date and time: the same
    // second's next pictures get "_2", "_3", ... (main thread).
    static std::string PlainPictureName(const std::string& stamp);
    // The picture's size for a width: 16:9, the height truncated.
    static glm::ivec2 PictureSize(int width);
    // The keys a saved picture goes under: the picture's path below the pictures location
    // with its folder's separator made an underscore, after the class code for a joined
    // class, and after the admin id (when there is one) for the user.
    static std::vector<Upload> UploadsFor(const std::string& path, const std::string& storageId,
                                          const std::string& adminId, const std::string& classCode,
                                          bool toUser, bool toClass);

    bool IsAiming() const { return m_aiming; }
    bool IsPromptDone() const { return m_promptDone; }
    const Raster& GetPhoto() const { return m_photo; }
    // The path below the pictures location of the last picture saved.
    const std::string& GetLastSavedPath() const { return m_lastSavedPath; }
    const glm::mat4& GetViewfinderInverseProjection() const
    {
        return m_viewfinderInverseProjection;
    }
    static bool IsPicturePending() { return s_picturePending; }

private:
    CameraToolServices* Services() const;
    void DrawViewfinder(const glm::vec3& position, const glm::mat4& world);
    void DrawFlash(const glm::vec3& position, const glm::mat4& world);
    void SetBoundingBoxes(bool draw) const;
    void ShowSavePrompt();

    std::array<glm::vec3, 8> m_viewfinderCorners{};
    glm::mat4 m_viewfinderInverseProjection{1.0f};
    bool m_shutter = false;
    bool m_aiming = false;
    bool m_captureRequested = false;
    bool m_photoLoaded = false;
    bool m_promptDone = true;
    float m_flashTimer = 0.0f;
    Raster m_photo;
    Qe::TexturePtr m_photoTexture;
    Qe::TexturePtr m_flashTexture;
    Qe::TexturePtr m_tvIconTexture;
    CardRecord m_card;
    std::function<void()> m_onSave;
    std::function<void()> m_onCancel;
    std::function<void()> m_onShowOnTV;
    std::string m_lastSavedPath;

    static bool s_picturePending;
};
