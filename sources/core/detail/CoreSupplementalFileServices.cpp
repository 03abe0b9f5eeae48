#include "core/detail/CoreSupplementalFileServices.h"

#include "core/Core.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "presentations/previews/Preview.h"
#include "studio/CardManager.h"
#include "studio/Podium.h"

SupplementalLibrary* CoreSupplementalFileServices::GetSupplementalLibrary() const
{
    return m_core->GetSupplementalLibrary();
}

MP4Decoder* CoreSupplementalFileServices::GetMP4Decoder() const
{
    return m_core->GetMP4Decoder();
}

RoomManager* CoreSupplementalFileServices::GetRoom() const
{
    return m_core->GetRoom();
}

StateSync::WorldState* CoreSupplementalFileServices::GetWorldState() const
{
    return m_core->GetWorldState();
}

int CoreSupplementalFileServices::GetMultiplayerState() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetState() : 0;
}

void CoreSupplementalFileServices::UpdateSupplementalImage(const std::string& name,
                                                           const Qe::FileHandle& file)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        client->UpdateSupplementalImage(name, file);
}

int CoreSupplementalFileServices::GetNarrationState() const
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player ? player->GetState() : 0;
}

void CoreSupplementalFileServices::RequireSupplementalFile(const std::string& name)
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->RequireSupplementalFile(name);
}

int CoreSupplementalFileServices::GetPresentationState() const
{
    const PresentationManager* presentations = m_core->GetPresentationManager();
    return presentations ? presentations->GetState() : 0;
}

std::vector<PresentationSupplementaryFile>
CoreSupplementalFileServices::GetCurrentPresentationFiles() const
{
    std::vector<PresentationSupplementaryFile> files;
    if (const PresentationManager* presentations = m_core->GetPresentationManager())
        for (const auto& file : presentations->GetCurrentPresentation().files)
            files.push_back({file.name, file.file});
    return files;
}

CardRecord
CoreSupplementalFileServices::GetSupplementalCard(const std::filesystem::path& path) const
{
    return CardManager::GetSupplementalCard(path);
}

void CoreSupplementalFileServices::RestoreCardState(const CardRecord& card,
                                                    const std::string& attachedProject)
{
    if (CardManager* cards = m_core->GetCardManager())
        cards->RestoreState(card, attachedProject);
}

void CoreSupplementalFileServices::RestoreCardState(const CardRecord& card, bool applyWhenConnected,
                                                    bool isSharedState)
{
    if (CardManager* cards = m_core->GetCardManager())
        cards->RestoreState(card, applyWhenConnected, isSharedState);
}

bool CoreSupplementalFileServices::ShowPrompt(
    const std::string& label, const std::string& title, const std::string& option1,
    const std::string& option2, const std::string& option3, std::function<void()> callable1,
    std::function<void()> callable2, std::function<void()> callable3)
{
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    return menus && menus->ShowPrompt(label, title, option1, option2, option3, std::move(callable1),
                                      std::move(callable2), std::move(callable3));
}

void CoreSupplementalFileServices::SetPodiumPreviewNeedsRefresh()
{
    if (Podium* podium = m_core->GetPodium())
        if (Preview* preview = podium->GetCapturePreview())
            preview->SetNeedsRefresh(true);
}
