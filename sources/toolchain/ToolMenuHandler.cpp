#include "toolchain/ToolMenuHandler.h"

#include "toolchain/DefaultColors.h"

GuiElement* ToolMenuHandler::CreateMenuCopy()
{
    GuiElement* own = m_menuRoot;
    GuiElement* copy = LoadMenu();
    m_menuRoot = own;
    return copy;
}

std::vector<glm::vec4> ToolMenuHandler::DefaultColorsCopy()
{
    return DefaultColors;
}

std::vector<std::string> ToolMenuHandler::DefaultColorNamesCopy()
{
    return DefaultColorNames;
}
