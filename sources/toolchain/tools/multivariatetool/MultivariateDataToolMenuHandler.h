#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <memory>
#include <string>

class VoxelProject;
namespace MVD
{
class Visualization;
}

// The multivariate data tool's tablet menu ("MultivariateDataToolMenu.xml"): the current data
// source with buttons stepping through the four, and one row per variable (column) of the
// source's table whose five choices put it on none or one of the plot's four axis slots;
// choosing a slot another variable holds swaps the two. Every change is shared through the
// session client; the two hands' menus refresh each other through the plot's menus-dirty
// pair. The handler keeps only which source its list was built for.
class VE_API MultivariateDataToolMenuHandler : public ToolMenuHandler
{
public:
    static constexpr float kRowHeight = 175.0f;

    // Out of line: the template's holder needs the whole GuiElement to be destroyed.
    explicit MultivariateDataToolMenuHandler(Tool* tool);
    ~MultivariateDataToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    // The text of "label_source" for a source when the menu loads and after a step.
    static std::string SourceText(int source);

    int GetLastSource() const { return m_lastSource; }
    bool IsListStale() const { return m_isListStale; }

private:
    VoxelProject* Project() const;
    std::shared_ptr<MVD::Visualization> CurrentView() const;
    void BuildList();
    void RefreshRadios();
    void ChooseSlot(const std::string& variable, const std::string& argument);
    void Step(int direction);
    void ShareAndShow(MVD::Visualization& view);
    void SetSourceLabel(const std::string& text);

    std::unique_ptr<GuiElement> m_itemTemplate;
    int m_lastSource = 0;
    bool m_isListStale = false;
};
