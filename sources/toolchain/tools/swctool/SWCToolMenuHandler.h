#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

class SWCToolLogic;
class VoxelProject;

// The skeleton tool's menu on the tablet ("SWCToolMenu.xml") with two tabs. Manual: the
// snapping channel ("None", then one entry per channel of the current project, at most
// four), the patch size, the hand's cut plane, the radius lock, the node type (the
// "swcTypes" list in the colours of their labels), type editing and the Sholl analysis.
// Assisted: linking mode, the counting points' visibility, building the helper graph, its
// neighbourhood radius and clearing it (after a question). Settings are the hand's R or L
// variant. Argument texts are read checked: a malformed or out-of-range one is ignored with
// a warning. While the helper graph is being built the assisted controls are disabled.
class VE_API SWCToolMenuHandler : public ToolMenuHandler
{
public:
    static constexpr int kTypeRowPoints = 70;

    explicit SWCToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;
    bool IsHidden() override { return true; }
    void ReloadProjectDependentMenu() override;
    bool HandlesWristMenuActions() override { return true; }

    void ResetTabs();
    void ShowCurrentTab();
    // Main thread.
    void SetAssistedControlsEnabled(bool enabled);
    void RefreshModeCheckboxes();
    SWCToolLogic* GetLogic() const;
    int GetCurrentTab() const { return m_currentTab; }

private:
    VoxelProject* CurrentProject() const;
    void SetMode(int32_t mode);
    void OnManualAction(const Qe::BasicEvents::GUIAction& action);
    void OnAssistedAction(const Qe::BasicEvents::GUIAction& action);
    void SetTabColour(const char* name, const char* colour);
    void SetLabel(const char* name, const std::string& text, int32_t fontStyle = -1);

    int m_currentTab = 0;
};
