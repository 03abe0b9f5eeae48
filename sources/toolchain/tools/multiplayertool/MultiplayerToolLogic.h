#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <string>

class MultiplayerToolServices;

// The multiplayer tool's hand: while the trigger is held confetti streams from the controller,
// the grip stops it, and the radial buttons celebrate ("Party Mode"), mute or unmute the own
// microphone and step the shared slides on the podium. A slide that is a card tied to a
// project asks once whether to launch it. The tool works only in an active session
// (connected or recording).
class VE_API MultiplayerToolLogic : public ToolchainComponent
{
public:
    explicit MultiplayerToolLogic(Tool* tool);
    ~MultiplayerToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<MultiplayerToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override;

    // The radial actions.
    void PartyMode();
    void ToggleMute();
    void StepSlide(bool next);
    // The launch prompt's answers.
    void DismissCard();
    void LaunchCard();

    bool IsLaunchPromptSuppressed() const { return m_isLaunchPromptSuppressed; }
    const std::string& GetDismissedCard() const { return m_dismissedCard; }

private:
    MultiplayerToolServices* Services() const;
    // The current slide's path when it is a card; empty otherwise.
    std::string CurrentCard() const;
    void RefreshRadial();
    void SetMuteButton();

    bool m_isLaunchPromptSuppressed = true;
    bool m_isRadialDirty = true;
    std::string m_dismissedCard;
    Qe::TexturePtr m_confettiIcon;
    Qe::TexturePtr m_nextIcon;
    Qe::TexturePtr m_previousIcon;
    Qe::TexturePtr m_micOffIcon;
    Qe::TexturePtr m_micOnIcon;
};
