#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <string>

class VoxelProject;

// The mesh selector tool's menu on the tablet ("MeshSelectorToolMenu.xml"): one row
// ("MeshSelectorItemTemplate.xml") per mesh tag of the current project with an opacity slider
// and its percentage, a first row "<b>All Surfaces</b>" for the global surface opacity, the rule
// that combines a mesh's tag opacities (lowest or highest wins) and an all-on / all-off action.
// The opacities live in the project's mesh manager; a slider stores its value only with its
// final action (the dragging ones preview and are shared) and then marks the other hand's menu
// dirty, whose handler refreshes its sliders at its next update. While a slider is dragged
// everything but its row is taken out of the way. Argument texts are read checked: a malformed
// or out-of-range one is ignored with a warning.
class VE_API MeshSelectorToolMenuHandler : public ToolMenuHandler
{
public:
    static constexpr float kRowPitch = 165.0f;
    static const char* const kAllSurfaces;

    explicit MeshSelectorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    ~MeshSelectorToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;
    bool HandlesWristMenuActions() override { return true; }

    void RebuildTagList();
    void RefreshTagSliders();
    void SetSliderFocus(const std::string& tag, bool dragging);
    void MarkOtherHandMenuDirty();

private:
    VoxelProject* CurrentProject() const;
    void SetTagOpacity(VoxelProject& project, const std::string& tag, float percent, bool dragging);
    void SetAll(VoxelProject& project, const std::string& value);
    void RecordKeyFrame() const;

    bool m_emptyListShown = false;
};
