#include "toolchain/tools/multiplayertool/MultiplayerToolLogic.h"

#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "presentations/previews/Preview.h"
#include "qeframework/qevr/IController.h"
#include "studio/ConfettiManager.h"
#include "studio/Podium.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

namespace
{
constexpr int k_recording = 1;
constexpr int k_pressedBit = 2;
} // namespace

MultiplayerToolLogic::MultiplayerToolLogic(Tool* tool) : ToolchainComponent(tool) {}

MultiplayerToolLogic::~MultiplayerToolLogic() = default;

MultiplayerToolServices* MultiplayerToolLogic::Services() const
{
    return ToolServicesOf<MultiplayerToolServices>(m_tool->GetHost());
}

bool MultiplayerToolLogic::IsDisabled()
{
    // Active means connected or recording: the celebration while recording and the local
    // one are reachable only so.
    MultiplayerToolServices* services = Services();
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    return !client || !client->IsActiveState();
}

void MultiplayerToolLogic::ReadParameters(const pugi::xml_node&)
{
    LoadIcons({{&m_confettiIcon, "confetti.pvr"},
               {&m_nextIcon, "next_icon.pvr"},
               {&m_previousIcon, "previous_icon.pvr"},
               {&m_micOffIcon, "micOff.pvr"},
               {&m_micOnIcon, "micOn.pvr"}});
    if (auto* radial = m_tool->Find<RadialMenuComponent>())
    {
        SetSlideButtons(*radial, m_previousIcon, m_nextIcon,
                        [this](bool next) { StepSlide(next); });
    }
}

std::string MultiplayerToolLogic::CurrentCard() const
{
    MultiplayerToolServices* services = Services();
    SupplementalFileManager* files = services ? services->GetSupplementalFileManager() : nullptr;
    SupplementalLibrary* library = services ? services->GetSupplementalLibrary() : nullptr;
    if (!files || !library)
        return {};
    const int32_t i = files->GetSlideIndex();
    const auto list = library->GetActiveFilesList();
    if (i < 0 || size_t(i) >= list.size())
        return {};
    if (SupplementalLibrary::GetFileFormat(list[size_t(i)]) != SupplementalLibrary::Card)
        return {};
    return list[size_t(i)].string();
}

bool MultiplayerToolLogic::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                         int32_t button)
{
    MultiplayerToolServices* services = Services();
    if (!services)
        return false;
    ConfettiManager* confetti = services->GetConfettiManager();
    MultiplayerClient* client = services->GetMultiplayerClient();
    switch (button)
    {
    case Qe::VR::IController::Trigger:
        if (confetti)
            confetti->SetConfettiSource(device);
        return true;
    case Qe::VR::IController::Grip:
        if (confetti)
            confetti->SetConfettiSource(nullptr);
        if (client && client->IsActiveState())
            client->UpdateConfetti(0.0, m_tool->IsPrimary());
        return false;
    case Qe::VR::IController::Touchpad:
    {
        const std::string card = CurrentCard();
        if (!card.empty() && card != m_dismissedCard)
        {
            m_isLaunchPromptSuppressed = false;
            m_dismissedCard.clear();
        }
        m_isRadialDirty = true;
        return true;
    }
    default:
        return false;
    }
}

bool MultiplayerToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                           int32_t button)
{
    MultiplayerToolServices* services = Services();
    if (!services)
        return false;
    if (button == Qe::VR::IController::Touchpad)
    {
        if (!m_isLaunchPromptSuppressed)
            return false;
        SetMuteButton();
        return true;
    }
    if (button == Qe::VR::IController::Trigger)
    {
        ConfettiManager* confetti = services->GetConfettiManager();
        if (confetti && confetti->GetConfettiSource() && confetti->GetConfettiSource() == device)
        {
            confetti->SetConfettiSource(nullptr);
            MultiplayerClient* client = services->GetMultiplayerClient();
            if (client && client->IsActiveState())
                client->UpdateConfetti(0.0, m_tool->IsPrimary());
        }
        return true;
    }
    return false;
}

void MultiplayerToolLogic::SetMuteButton()
{
    auto* radial = m_tool->Find<RadialMenuComponent>();
    MultiplayerToolServices* services = Services();
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    if (!radial || !client)
        return;
    const bool muted = client->GetIsMuted();
    radial->SetButtonIcon(RadialDown, muted ? m_micOnIcon : m_micOffIcon);
    radial->SetButtonLabel(RadialDown, muted ? "Unmute" : "Mute");
}

void MultiplayerToolLogic::RefreshRadial()
{
    MultiplayerToolServices* services = Services();
    SupplementalFileManager* files = services ? services->GetSupplementalFileManager() : nullptr;
    SupplementalLibrary* library = services ? services->GetSupplementalLibrary() : nullptr;
    const int32_t i = files ? files->GetSlideIndex() : 0;
    const size_t n = library ? library->GetActiveFilesList().size() : 0;
    if (services && size_t(i) != n && !m_isLaunchPromptSuppressed && !CurrentCard().empty())
    {
        services->ShowPrompt(
            "Are you sure you want to launch the project associated with this card?",
            "Launch project?", "Cancel", "Launch", "", [this] { DismissCard(); },
            [this] { LaunchCard(); }, {});
    }
    else if (auto* radial = m_tool->Find<RadialMenuComponent>())
    {
        SetSelectButton(*radial, RadialUp, "Party Mode", m_confettiIcon, [this] { PartyMode(); });
        radial->SetButtonCallback(RadialDown, RadialMenuBase::Select, [this] { ToggleMute(); });
        SetMuteButton();
    }
    m_isRadialDirty = false;
}

void MultiplayerToolLogic::Update(float)
{
    MultiplayerToolServices* services = Services();
    ConfettiManager* confetti = services ? services->GetConfettiManager() : nullptr;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (confetti && controller && confetti->GetConfettiSource() == controller)
    {
        // A release the tool did not hear still ends the stream.
        const std::vector<int32_t>& states = controller->GetButtonStates();
        const size_t trigger = size_t(Qe::VR::IController::Trigger);
        if (states.size() <= trigger || !(states[trigger] & k_pressedBit))
            confetti->SetConfettiSource(nullptr);
    }
    if (m_isRadialDirty)
        RefreshRadial();
}

void MultiplayerToolLogic::DismissCard()
{
    m_isLaunchPromptSuppressed = true;
    m_isRadialDirty = true;
    m_dismissedCard.clear();
    MultiplayerToolServices* services = Services();
    SupplementalFileManager* files = services ? services->GetSupplementalFileManager() : nullptr;
    SupplementalLibrary* library = services ? services->GetSupplementalLibrary() : nullptr;
    if (!files || !library)
        return;
    const auto list = library->GetActiveFilesList();
    const int32_t i = files->GetSlideIndex();
    if (i >= 0 && size_t(i) < list.size())
        m_dismissedCard = list[size_t(i)].string();
}

void MultiplayerToolLogic::LaunchCard()
{
    m_isRadialDirty = true;
    m_dismissedCard.clear();
    const std::string card = CurrentCard();
    MultiplayerToolServices* services = Services();
    SupplementalFileManager* files = services ? services->GetSupplementalFileManager() : nullptr;
    if (card.empty() || !files)
        return;
    files->LaunchVEX(std::filesystem::path(card));
    m_isLaunchPromptSuppressed = false;
}

void MultiplayerToolLogic::StepSlide(bool next)
{
    MultiplayerToolServices* services = Services();
    if (!services)
        return;
    if (Podium* podium = services->GetPodium())
        if (podium->GetMode() != 1)
            podium->SetMode(1);
    if (Preview* preview = services->GetPreview())
    {
        if (next)
            preview->Next();
        else
            preview->Previous();
    }
    m_dismissedCard.clear();
    m_isRadialDirty = true;
    m_isLaunchPromptSuppressed = false;
}

void MultiplayerToolLogic::ToggleMute()
{
    MultiplayerToolServices* services = Services();
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    if (!client)
        return;
    client->SetIsMuted(!client->GetIsMuted());
    client->SetAreMenusDirty({true, true});
    m_isRadialDirty = true;
}

void MultiplayerToolLogic::PartyMode()
{
    MultiplayerToolServices* services = Services();
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    if (!client)
        return;
    const bool active = client->IsActiveState();
    if (active)
        client->UpdatePartyMode(client->GetTime());
    NarrationPlayer* player = services->GetNarrationPlayer();
    const bool recording = player && player->GetState() == k_recording;
    if (!active || recording)
        if (ConfettiManager* confetti = services->GetConfettiManager())
            confetti->Celebrate();
}
