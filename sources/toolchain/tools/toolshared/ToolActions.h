#pragma once
#include "common/VeApi.h"
#include "toolchain/components/RadialSlot.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class KeyFrameManager;
class RadialMenuBase;
namespace Qe
{
class Texture;
}

// The hexagonal radial menu's buttons 0 to 5 as its slots: up-right, down-right, up-left,
// down-left, left, right (the order its spheres are laid out in); None for other numbers.
VE_API RadialSlot HexaButtonSlot(int button);

// The whole text as a decimal integer in [low, high]; nothing otherwise (a menu's index
// argument comes from a document or a peer and is never trusted).
VE_API std::optional<int> ParseMenuIndex(const std::string& text, int low, int high);

// An edit of what a world-state key frame shows: while key frames are active and the time
// cursor stands on a world-state key frame, that key frame is recorded again so that the
// movie keeps the edit. Nothing without a manager.
VE_API void RecordWorldStateKeyFrame(KeyFrameManager* keys);

// A tool's button icons, each from its file (sRGB) through the texture manager. Textures need
// the GL context: a host reading the tool document without a window has none, and the icons
// stay as they are (the buttons go without).
using IconFile = std::pair<std::shared_ptr<Qe::Texture>*, const char*>;
VE_API void LoadIcons(std::initializer_list<IconFile> icons);

// A radial button that runs select when chosen, with its label and icon (a blank one for none).
VE_API void SetSelectButton(RadialMenuBase& radial, RadialSlot slot, const std::string& label,
                            const std::shared_ptr<Qe::Texture>& icon, std::function<void()> select);

// The presenting tools' slide buttons: "Previous Slide" on the left steps back (false), "Next
// Slide" on the right steps on (true).
VE_API void SetSlideButtons(RadialMenuBase& radial,
                            const std::shared_ptr<Qe::Texture>& previousIcon,
                            const std::shared_ptr<Qe::Texture>& nextIcon,
                            const std::function<void(bool next)>& step);

class GuiElement;
class MenuStateMachine;
class ToolMenuHandler;

// The handler's menu root while the hand's tool menu shows it, else null: a menu the hand menu
// has replaced is deleted by it, so a handler whose tool is not the one shown must not touch
// the root it loaded. Only pointers are compared.
VE_API GuiElement* ShownMenuRoot(const ToolMenuHandler& handler, const MenuStateMachine* menus,
                                 bool primary);

// The tool menu's button of that name enabled and in the colour variable given (the accent
// colour by default), or disabled and grey; nothing without the menu or the button.
VE_API void ShowMenuButtonEnabled(GuiElement* menuRoot, const char* name, bool enabled,
                                  const char* enabledColour = "Accent");
