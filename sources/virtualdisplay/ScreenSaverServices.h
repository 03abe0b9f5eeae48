#pragma once
#include <memory>
#include <string>
#include <vector>

class VirtualDisplay;
namespace Qe::VR
{
class IVR;
}

// What the exhibit screen saver calls of the application (Core implements it): the headset
// back end and whether it is in use, the user's virtual display, the key-frame camera and
// intro, the drone, the open project, the volume library and the card that opens a project.
class ScreenSaverServices
{
public:
    // One project of the volume library, in library order.
    struct ExhibitEntry
    {
        std::string name;
        std::string notes;
        std::string path;
    };

    virtual std::shared_ptr<Qe::VR::IVR> GetVR() const = 0;
    virtual bool ShouldUseVirtualDisplay() const = 0;
    virtual VirtualDisplay* GetVirtualDisplay() const = 0;
    virtual void ResetCameraTransformation() = 0;
    virtual void SetPlayIntroSequence(bool play) = 0;
    virtual void SetDroneEnabled(bool enabled) = 0;
    virtual bool HasProject() const = 0;
    virtual std::string GetProjectName() const = 0;
    virtual void ResetProjectPositionInRoom() = 0;
    // Only a volume project renders foveated; others ignore it.
    virtual void SetProjectFoveated(bool on) = 0;
    virtual std::vector<ExhibitEntry> GetLibraryEntries() const = 0;
    virtual bool IsAProjectFile(const std::string& path) const = 0;
    // Opens the named library project through a card in its default state.
    virtual void OpenExhibitProject(const std::string& name) = 0;

protected:
    ~ScreenSaverServices() = default;
};
