#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MultiplayerClient;
class MultiplayerToolServices;

// The multiplayer tool's tablet panel ("MultiplayerToolMenu.xml"): the other participants
// of the session, each with colour, name, volume, mute and leader markers and a button that
// teleports to them; the own emotion, mute, leading the session, mirror and passthrough
// modes and leaving the room. What others must see goes out through the session client; the
// two hands' panels keep each other current through the client's menus-dirty pair.
class VE_API MultiplayerToolMenuHandler : public ToolMenuHandler
{
public:
    static constexpr float kRowHeight = 165.0f;
    static constexpr int kSlots = 32;

    explicit MultiplayerToolMenuHandler(Tool* tool);
    ~MultiplayerToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    // A plain copy of the document: a copy is never attached to the events, and building the
    // list would register it.
    GuiElement* CreateMenuCopy() override;
    void Update(float seconds) override;
    bool HandlesWristMenuActions() override { return true; }

    // The slots the list shows: only while connected (state 2), every occupied slot but the
    // own one, in ascending order.
    static std::vector<int> ListedSlots(int clientState, uint32_t slots, int ownSlot);
    // The leader's slot from the shared narration menu state, whose high byte holds the slot
    // + 1 (0: nobody leads); -1 for none.
    static int LeaderSlot(uint16_t narrationMenuState);
    // The shared value that makes `slot` the leader with the front menu state's type.
    static uint16_t LeaderValue(int slot, uint8_t menuType);
    // The world rotation that makes the local head look the way the user's head does: the
    // heads' backward axes (third columns) in the floor plane.
    static float TeleportAngle(const glm::mat4& userHead, const glm::mat4& ownBase);
    // The emotion code of a name: "neutral" 0 ... "party" 4, any other name 0.
    static int EmotionCode(const std::string& name);
    // A slot argument: a whole decimal number 0 to 31, nothing otherwise.
    static std::optional<int> ParseSlot(const std::string& text);

    // The slots of the rows as last built, in order, and their tops.
    const std::vector<std::pair<int, float>>& GetRows() const { return m_rows; }

private:
    MultiplayerToolServices* Services() const;
    MultiplayerClient* Client() const;
    void BuildUserList();
    void RemoveUserItems();
    void ColourFaces();
    void MarkOtherHandDirty() const;
    void SetButton(const char* name, bool enabled);
    void TeleportTo(int slot);

    std::unique_ptr<GuiElement> m_itemTemplate;
    std::vector<std::pair<int, float>> m_rows;
    uint8_t m_lastClientState = 255;
    uint32_t m_lastClientSlots = 0;
    uint8_t m_lastLeaderSlot = 0;
};
