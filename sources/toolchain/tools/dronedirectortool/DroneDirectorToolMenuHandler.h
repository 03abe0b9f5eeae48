#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <array>
#include <memory>
#include <string>

class DroneCamera;
class Teleprompter;

// The drone director's tablet menu ("DroneDirectorToolMenu.xml"), the presenter's desk for the
// studio camera and the teleprompter: the camera's switch and focus, the avatar mirror's size,
// the teleprompter's visibility, scroll speed, font size and single-script mode, and one button
// per script of the teleprompter's library ("ScriptToolButtonTemplate.xml") to choose the one
// to read. Both hands' menus follow the studio camera's menus-dirty pair.
class VE_API DroneDirectorToolMenuHandler : public ToolMenuHandler
{
public:
    // Indexed by "teleprompterFontSize"; 0 is the biggest.
    static const std::array<std::string, 6> FONT_SIZE_NAMES;

    explicit DroneDirectorToolMenuHandler(Tool* tool);
    ~DroneDirectorToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    // Rebuilds the script buttons from the teleprompter's library.
    void RefreshScriptList();
    const std::string& GetSelectedScript() const { return m_selectedScript; }

private:
    DroneCamera* Drone() const;
    Teleprompter* Prompter() const;
    void ShowFocus(const DroneCamera& drone);
    void ShowFontSize(int index);

    std::unique_ptr<GuiElement> m_itemTemplate;

    bool m_templateTried = false;
    std::string m_selectedScript;
    bool m_scriptsDirty = false;
};
