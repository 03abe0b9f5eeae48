#include "toolchain/tools/drawingtool/DrawingToolMenuHandler.h"

#include "foundation/drawingmanager/DrawingManager.h"
#include "logging/Print.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/RadioButton.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/drawingtool/DrawingToolLogic.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

namespace
{
RadioButton* Radio(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<RadioButton*>(root->FindChild(name)) : nullptr;
}
} // namespace

DrawingToolMenuHandler::~DrawingToolMenuHandler() = default;

DrawingManager* DrawingToolMenuHandler::Manager() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    return project ? project->GetDrawingManager() : nullptr;
}

GuiElement* DrawingToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("DrawingToolMenu.xml");
    const bool hand = m_tool->IsPrimary();
    DrawingManager* manager = Manager();
    // While the grip holds the eraser the radio shows the colour it returns to.
    int shown = manager ? manager->GetColorIndex(hand) : 0;
    if (manager && shown == DrawingToolLogic::kEraser)
        shown = manager->GetSavedColorIndex(hand);
    if (RadioButton* colors = Radio(m_menuRoot, "count_color_radio_button"))
        colors->RefreshItems(glm::ivec2(4, 2), shown, GetColorNames(), GetColors());
    m_shownBrushType = manager ? manager->GetBrushMode(hand) : 0;
    if (RadioButton* brush = Radio(m_menuRoot, "brush_radio_button"))
        brush->SetItems(glm::ivec2(1, 2), m_shownBrushType, {"Plane", "Cube"}, glm::vec4(-1.0f));
    return m_menuRoot;
}

void DrawingToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    // Actions of every menu reach every listener, also while the application is being taken
    // down (when the host is gone): only the menu's own are looked at.
    if (action.action != "select_count_color" && action.action != "select_brush_type")
        return;
    DrawingManager* manager = Manager();
    if (!manager)
        return;
    const bool hand = m_tool->IsPrimary();
    if (action.action == "select_count_color")
    {
        const int last = int(manager->GetPalette().size()) - 1;
        const std::optional<int> color = ParseMenuIndex(action.argument, 0, last);
        if (!color)
        {
            VE_LOG_WARNING("The drawing colour \"%s\" is ignored: colours are 0 to %d",
                           action.argument.c_str(), last);
            return;
        }
        manager->SetColorIndex(*color, hand);
        manager->SetSavedColorIndex(*color, hand);
        manager->SetAreMenusDirty(hand ? std::pair<bool, bool>(false, true)
                                       : std::pair<bool, bool>(true, false));
    }
    else if (action.action == "select_brush_type")
    {
        const std::optional<int> brush = ParseMenuIndex(action.argument, 0, 1);
        if (!brush)
        {
            VE_LOG_WARNING("The brush \"%s\" is ignored: brushes are 0 and 1",
                           action.argument.c_str());
            return;
        }
        manager->SetBrushMode(*brush, hand);
        m_shownBrushType = *brush;
    }
}

void DrawingToolMenuHandler::Update(float)
{
    DrawingManager* manager = Manager();
    if (!manager)
        return;
    const bool hand = m_tool->IsPrimary();
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    // Only the menu the hand shows: one it replaced is gone.
    GuiElement* root =
        ShownMenuRoot(*this, services ? services->GetMenuStateMachine() : nullptr, hand);
    const int brush = manager->GetBrushMode(hand);
    if (brush != m_shownBrushType)
    {
        m_shownBrushType = brush;
        if (RadioButton* radio = Radio(root, "brush_radio_button"))
            radio->SetSelectedIndex(brush);
    }
    const std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
    if (hand ? dirty.first : dirty.second)
        if (RadioButton* radio = Radio(root, "count_color_radio_button"))
            radio->SetSelectedIndex(manager->GetSavedColorIndex(hand));
}
