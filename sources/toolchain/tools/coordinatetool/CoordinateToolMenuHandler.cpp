#include "toolchain/tools/coordinatetool/CoordinateToolMenuHandler.h"

#include "qeframework/qegui/GUILoader.h"

void CoordinateToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction&) {}

GuiElement* CoordinateToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("CoordinateToolMenu.xml");
    return m_menuRoot;
}
