#pragma once
#include "virtualdisplay/ScreenSaverServices.h"

class Core;

// The screen saver's view of Core: the selector's headset back end, the first virtual
// display, the key-frame manager, the drone, the open project, the volume library and the
// card manager.
class CoreScreenSaverServices final : public ScreenSaverServices
{
public:
    explicit CoreScreenSaverServices(Core* core) : m_core(core) {}

    std::shared_ptr<Qe::VR::IVR> GetVR() const override;
    bool ShouldUseVirtualDisplay() const override;
    VirtualDisplay* GetVirtualDisplay() const override;
    void ResetCameraTransformation() override;
    void SetPlayIntroSequence(bool play) override;
    void SetDroneEnabled(bool enabled) override;
    bool HasProject() const override;
    std::string GetProjectName() const override;
    void ResetProjectPositionInRoom() override;
    void SetProjectFoveated(bool on) override;
    std::vector<ExhibitEntry> GetLibraryEntries() const override;
    bool IsAProjectFile(const std::string& path) const override;
    void OpenExhibitProject(const std::string& name) override;

private:
    Core* m_core;
};
