#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <memory>
#include <string>

class LabelManager;
class VoxelProject;

// The label tool's menu on the tablet ("LabelToolMenu.xml"): one row per label text of the
// current project ("LabelItemTemplate.xml"), which selects it or, after a confirmation,
// deletes it with its placed copies; the "showLabels" switch; clearing every placed label
// behind a prompt; and dictation of a new text (in torch mode). Both hands' lists follow each
// other through the manager's menus-dirty pair. Row arguments are read checked: a malformed or
// out-of-range one is ignored with a warning.
class VE_API LabelToolMenuHandler : public ToolMenuHandler
{
public:
    static constexpr float kRowHeight = 90.0f;

    explicit LabelToolMenuHandler(Tool* tool);
    ~LabelToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    void Refresh();
    void RebuildLabelList();

    // A row's text: the first carriage return and line feed become one space.
    static std::string RowText(const std::string& text);

private:
    LabelManager* Manager() const;
    static void DeleteLabelAt(VoxelProject& project, int index, const std::string& text);

    std::unique_ptr<GuiElement> m_itemTemplate;
};
