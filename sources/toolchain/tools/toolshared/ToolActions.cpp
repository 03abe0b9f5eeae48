#include "toolchain/tools/toolshared/ToolActions.h"

#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qetexture/TextureManager.h"
#include "toolchain/ToolMenuHandler.h"
#include "toolchain/components/RadialMenuBase.h"

#include <charconv>
#include <memory>

namespace
{
constexpr int kWorldStateTrack = 1;
}

RadialSlot HexaButtonSlot(int button)
{
    static constexpr RadialSlot slots[6] = {RadialUpRight,  RadialDownRight, RadialUpLeft,
                                            RadialDownLeft, RadialLeft,      RadialRight};
    return button >= 0 && button < 6 ? slots[button] : RadialNone;
}

std::optional<int> ParseMenuIndex(const std::string& text, int low, int high)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

void LoadIcons(std::initializer_list<IconFile> icons)
{
    if (!OpenGL::Get().IsLoaded())
        return;
    TextureManager& textures = TextureManager::Instance();
    for (const auto& [icon, file] : icons)
        *icon = textures.GetTexture(file, true);
}

void SetSelectButton(RadialMenuBase& radial, RadialSlot slot, const std::string& label,
                     const std::shared_ptr<Qe::Texture>& icon, std::function<void()> select)
{
    radial.SetButtonIcon(slot, icon);
    radial.SetButtonCallback(slot, RadialMenuBase::Select, std::move(select));
    radial.SetButtonLabel(slot, label);
}

void SetSlideButtons(RadialMenuBase& radial, const std::shared_ptr<Qe::Texture>& previousIcon,
                     const std::shared_ptr<Qe::Texture>& nextIcon,
                     const std::function<void(bool next)>& step)
{
    SetSelectButton(radial, RadialLeft, "Previous Slide", previousIcon, [step] { step(false); });
    SetSelectButton(radial, RadialRight, "Next Slide", nextIcon, [step] { step(true); });
}

void RecordWorldStateKeyFrame(KeyFrameManager* keys)
{
    if (!keys || !keys->GetAreKeyFramesActive())
        return;
    const KeyFrameSpan span = keys->GetKeyFrameTime(kWorldStateTrack);
    const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kWorldStateTrack);
    if (track && (span.time != -1 || span.hold != -1))
        track->AddKeyFrame(span.time, span.hold, false);
}

namespace
{
bool Holds(const GuiElement* tree, const GuiElement* wanted)
{
    if (tree == wanted)
        return true;
    for (size_t i = 0; i < tree->GetChildCount(); ++i)
        if (Holds(tree->GetChild(i), wanted))
            return true;
    return false;
}
} // namespace

GuiElement* ShownMenuRoot(const ToolMenuHandler& handler, const MenuStateMachine* menus,
                          bool primary)
{
    GuiElement* root = handler.GetMenuRoot();
    const GuiElement* document = menus ? menus->GetToolMenuRoot(primary) : nullptr;
    return root && document && Holds(document, root) ? root : nullptr;
}

void ShowMenuButtonEnabled(GuiElement* menuRoot, const char* name, bool enabled,
                           const char* enabledColour)
{
    GuiElement* button = menuRoot ? menuRoot->FindChild(name) : nullptr;
    if (!button)
        return;
    button->SetEnabled(enabled);
    button->GetRenderProxy().SetColor(
        GUILoader::Instance().GetColorVariable(enabled ? enabledColour : "InactiveLightGray"));
}
