#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <optional>
#include <string>

namespace Qe
{
class VRWorldTransform;
}

// Where a project stands and what it shows, as a card keeps it.
struct CardProjectView
{
    std::string name;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    // Only a volume project has a frame and render settings.
    bool isVolume = false;
    int frame = -1;
    std::string renderSettings;
};

// One entry of the volume library as a restore needs it.
struct CardLibraryEntry
{
    std::string name;
    std::string path;
    std::string dataType;
};

// An open project as a restore drives it. The application adapts its project classes.
class CardProject
{
public:
    virtual ~CardProject() = default;
    virtual void OpenProjectFile(const std::string& path, bool secondary, bool share) = 0;
    virtual void SetProjectName(const std::string& name) = 0;
    virtual void LoadFirstFrame() = 0;
    // Volume projects only; the others ignore it.
    virtual void LoadFrame(int frame) = 0;
    // Takes render settings given as JSON text and shares them with the session.
    virtual void ApplyRenderSettings(const std::string& json) = 0;
    virtual void FadeBoundingBox() = 0;
    virtual void SetDefaultPlacement(const glm::vec3& position, const glm::quat& rotation,
                                     const glm::vec3& scale) = 0;
    virtual void SetFrustum(const glm::vec3& eye, const glm::mat4& orientation) = 0;
    virtual void ResetPositionInRoom() = 0;
    virtual int GetChannelCount() const = 0;
};

// What the card manager asks of the application. A manager built without services only
// stores and reads cards.
class CardServices
{
public:
    virtual ~CardServices() = default;

    // Taking a card.
    virtual Qe::VRWorldTransform* GetVRWorldTransform() = 0;
    virtual std::optional<CardProjectView> GetCurrentProjectView() = 0;
    virtual std::optional<CardProjectView> GetAttachedProjectView() = 0;

    // Whether a failed store is worth telling the user (a desktop window, no headset
    // bound), and the telling.
    virtual bool ShouldNotifyStoreFailure() = 0;
    virtual void ShowNotification(const std::string& text) = 0;

    // The session: the shared names of the opened and the attached project ("\n" for
    // none), whether a narration plays, whether the client is connected to a server, and
    // publishing new names.
    virtual void GetSessionProjects(std::string& opened, std::string& attached) = 0;
    virtual bool IsNarrationPlaying() = 0;
    virtual bool IsConnected() = 0;
    virtual void ShareProjects(const std::string& opened, const std::string& attached) = 0;

    // Restoring: the menus back to the default state; the library; the project viewer
    // pushed, giving its current volume project (null when the viewer is not on top or
    // has no volume project); a second project made, initialised and attached.
    virtual void ResetMenus() = 0;
    virtual std::optional<CardLibraryEntry> FindLibraryEntry(const std::string& name) = 0;
    virtual bool IsProjectFile(const std::string& path) = 0;
    virtual CardProject* OpenProjectViewer() = 0;
    virtual CardProject* CreateAttachedProject() = 0;
    virtual void ReloadProjectMenus(int channelCount) = 0;
    virtual void SetCameraDirection(const glm::vec3& direction) = 0;
    virtual void StopIntroSequence() = 0;
    // The end of every completed restore: a narration that restores its state marks the
    // world changed and stops restoring, the volume action menu is pushed, an open menu's
    // display is placed again.
    virtual void FinishRestore() = 0;
};
