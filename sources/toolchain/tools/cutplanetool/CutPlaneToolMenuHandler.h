#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <memory>
#include <string>
#include <utility>

class CutPlane;
class CutPlaneManager;
class VoxelProject;

// The cut-plane tool's menu on the tablet ("CutPlaneToolMenu.xml"), with two tabs: the
// settings (slab or plane, the head slab, the slab width, the raw-data patch and its size,
// the orthogonal patches, snapping, the blade's angle offset, and whether meshes and
// skeletons are cut) and the list of the project's cuts ("CutPlaneItemTemplate.xml" rows)
// to select and delete. Both hands' menus stay in step through the current project's
// cut-plane menus-dirty pair: a change on one hand's menu marks the other's, whose next
// Update rebuilds its list. Stored values out of range or not numbers are corrected (and the
// corrections stored) when the settings are shown; index arguments are read checked and a bad
// one is ignored with a warning.
class VE_API CutPlaneToolMenuHandler : public ToolMenuHandler
{
public:
    static constexpr float kRowHeight = 90.0f;
    static constexpr float kPatchSizeLow = 0.05f;
    static constexpr float kPatchSizeHigh = 1.0f;
    static constexpr float kAngleLow = -90.0f;
    static constexpr float kAngleHigh = 90.0f;

    explicit CutPlaneToolMenuHandler(Tool* tool);
    ~CutPlaneToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    // The dial's width for the hand (R: right): clamped to the project's range, shown and
    // stored. Nothing without a current project.
    void SetSlabWidth(float width, bool right);
    void SetShowPatchChecked(bool checked);
    void SetSlabClippingChecked(bool checked);
    // Refresh this menu at its next update and mark both hands' menus.
    void MarkCutListDirty(bool dirty);
    void MarkOtherHandDirty();
    void RefreshCutList();

    int GetCurrentTab() const { return m_currentTab; }
    bool IsCutListDirty() const { return m_cutListDirty; }
    // How often the list was rebuilt (the tests see a change reach the other hand once).
    int GetRefreshCount() const { return m_refreshCount; }
    // The voxel unit as the menu shows it: UTF-8 "μm" becomes the single-byte micro sign.
    static std::string UnitText(const std::string& unit);

private:
    // Sets the flag for its lifetime.
    struct TrustRoot
    {
        explicit TrustRoot(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
        ~TrustRoot() { m_flag = m_was; }
        bool& m_flag;
        bool m_was;
    };
    // The loaded menu while the hand shows it (or while an action or a load runs), else null.
    GuiElement* Root() const;
    VoxelProject* CurrentProject() const;
    VoxelProject* MainProject() const;
    CutPlane* Logic() const;
    void ResetTabs();
    void ShowTab(int tab);
    void OnSettingsAction(const Qe::BasicEvents::GUIAction& action);
    void OnCutsAction(const Qe::BasicEvents::GUIAction& action);
    void Mark();
    void DeleteCut(int slot);
    void RefreshSettings();
    // The menus-dirty pair with only the other hand's flag set.
    std::pair<bool, bool> OtherHandOnly() const;

    std::unique_ptr<GuiElement> m_itemTemplate;
    bool m_cutListDirty = false;
    bool m_emptyListShown = false;
    int m_currentTab = 0;
    int m_refreshCount = 0;
    bool m_trustRoot = false;
};
