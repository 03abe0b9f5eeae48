#pragma once
#include "qeframework/qetexture/Texture.h"

#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DroneCamera;
class GeometryRenderer;
class ImageArc;
class ImageRender;
class InteractiveObject;
class Preview;
class SceneNode;
namespace Qe
{
class Camera;
class VRWorldTransform;
} // namespace Qe

// What the podium asks of the application: its models, textures and labels, the scene
// its spheres are grabbed in, the view, the previews it switches between, and the
// narration player, presentations, teleprompter and flip menu its buttons drive.
class PodiumServices
{
public:
    virtual ~PodiumServices() = default;

    // A loaded model with its meshes uploaded, or null.
    virtual std::unique_ptr<SceneNode> LoadModel(const std::string& path, bool modelFlag) = 0;
    virtual Qe::TexturePtr GetTexture(const std::string& name) = 0;
    // White text on a transparent ground at 72 DPI in the font style; its pixel size
    // (measured without margins) into size.
    virtual Qe::TexturePtr GetLabel(const std::string& text, const std::string& font,
                                    glm::ivec2& size) = 0;
    // Into the object scene's group "Default", where the hands grab it.
    virtual void AddToScene(const std::shared_ptr<InteractiveObject>& object) = 0;
    virtual GeometryRenderer* GetGeometryRenderer() = 0;
    virtual Qe::Camera* GetCamera() = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() = 0;
    virtual bool ShouldUseVirtualDisplay() = 0;
    virtual bool IsCapturingMovie() = 0;
    virtual glm::vec4 GetColorVariable(const std::string& name) = 0;
    virtual void ShowHudText(const std::string& text, int milliseconds) = 0;
    virtual void SetFlipMenuPodiumState(bool state) = 0;
    virtual int GetClientState() = 0;
    // The open project's name; none without a project.
    virtual std::optional<std::string> GetProjectName() = 0;

    // The previews: the one installed in Core, and the presentation preview the podium
    // makes and owns while the other is installed.
    virtual Preview* GetPreview() = 0;
    virtual void SetPreview(Preview* preview) = 0;
    virtual Preview* CreatePresentationPreview() = 0;
    virtual void DeletePreview(Preview* preview) = 0;
    virtual void SetPreviewActive(Preview* preview, bool active) = 0;
    virtual void StepPreview(Preview* preview, bool next) = 0;
    virtual ImageRender* GetImageRender() = 0;
    virtual ImageArc* GetImageArc() = 0;
    virtual DroneCamera* GetDroneCamera() = 0;

    // The narration player (states 0 idle, 1 recording, 2 playing, 3 paused, 4 awaiting
    // the save decision), the narration library and the presentation manager.
    virtual int GetNarrationState() = 0;
    virtual bool InterfacesShouldHide() = 0;
    virtual void SaveRecording() = 0;
    virtual void DiscardRecording() = 0;
    virtual void HideRecordingPrompt() = 0;
    virtual void StopRecording() = 0;
    virtual void RecordWithCountdown(const std::string& name) = 0;
    virtual std::string GetTimeStampFilename() = 0;
    virtual void ResumePlaying() = 0;
    virtual void PausePlaying() = 0;
    virtual void StopPlaying() = 0;
    virtual void Play(const std::string& name) = 0;
    virtual std::vector<std::string> GetNarrationNames() = 0;
    virtual void FastForward() = 0;
    virtual int GetPresentationState() = 0;
    virtual void StopPresentation() = 0;

    // The teleprompter.
    virtual bool IsTeleprompterVisible() = 0;
    virtual void SetTeleprompterVisible(bool visible) = 0;
    virtual void ToggleAutoScroll() = 0;
    virtual bool GetAutoScroll() = 0;
    virtual std::vector<std::string> GetScriptNames() = 0;
    virtual std::string GetCurrentScriptName() = 0;
    virtual bool IsScrolledToEnd() = 0;
    virtual void Rewind() = 0;
    virtual void SetScript(const std::string& name) = 0;
    virtual bool GetSingleScript() = 0;
    virtual void SetSingleScript(bool single) = 0;
    virtual glm::vec3 GetTeleprompterPosition() = 0;
    virtual void SetTeleprompterPosition(const glm::vec3& position) = 0;
};
