#include "toolchain/tools/pointtracertool/PointTracerToolMenuHandler.h"

#include "logging/Print.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/RadioButton.h"
#include "toolchain/Tool.h"
#include "toolchain/tools/pointtracertool/PointTracerToolScene.h"
#include "toolchain/tools/toolshared/ToolActions.h"

namespace
{
constexpr int kLastColor = 6;

RadioButton* ColorRadio(GuiElement* root)
{
    return root ? dynamic_cast<RadioButton*>(root->FindChild("tracer_color_radio_button"))
                : nullptr;
}
} // namespace

PointTracerToolMenuHandler::~PointTracerToolMenuHandler() = default;

GuiElement* PointTracerToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("PointTracerToolMenu.xml");
    auto* scene = dynamic_cast<PointTracerToolScene*>(GetScene());
    if (RadioButton* radio = ColorRadio(m_menuRoot))
        radio->RefreshItems(glm::ivec2(4, 2), scene ? scene->GetColor() : 0, GetColorNames(),
                            GetColors());
    return m_menuRoot;
}

void PointTracerToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    if (action.action != "select_tracer_color")
        return;
    const std::optional<int> color = ParseMenuIndex(action.argument, 0, kLastColor);
    if (!color)
    {
        VE_LOG_WARNING("The tracer colour \"%s\" is ignored: colours are 0 to %d.",
                       action.argument.c_str(), kLastColor);
        return;
    }
    if (auto* scene = dynamic_cast<PointTracerToolScene*>(GetScene()))
        scene->SetColor(*color);
}

void PointTracerToolMenuHandler::SetSelectedColor(int index)
{
    if (RadioButton* radio = ColorRadio(m_menuRoot))
        radio->SetSelectedIndex(index);
}
