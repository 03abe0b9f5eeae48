#pragma once
#include "datalibraries/supplementalfilemanager/SupplementalFileServices.h"

class Core;

// The supplemental file manager's view of Core: each member answers through the component
// it names (the session client, the narration player, the presentation manager, the card
// manager, the menus, the podium's preview).
class CoreSupplementalFileServices final : public SupplementalFileServices
{
public:
    explicit CoreSupplementalFileServices(Core* core) : m_core(core) {}

    SupplementalLibrary* GetSupplementalLibrary() const override;
    MP4Decoder* GetMP4Decoder() const override;
    RoomManager* GetRoom() const override;
    StateSync::WorldState* GetWorldState() const override;
    int GetMultiplayerState() const override;
    void UpdateSupplementalImage(const std::string& name, const Qe::FileHandle& file) override;
    int GetNarrationState() const override;
    void RequireSupplementalFile(const std::string& name) override;
    int GetPresentationState() const override;
    std::vector<PresentationSupplementaryFile> GetCurrentPresentationFiles() const override;
    CardRecord GetSupplementalCard(const std::filesystem::path& path) const override;
    void RestoreCardState(const CardRecord& card, const std::string& attachedProject) override;
    void RestoreCardState(const CardRecord& card, bool applyWhenConnected,
                          bool isSharedState) override;
    bool ShowPrompt(const std::string& label, const std::string& title, const std::string& option1,
                    const std::string& option2, const std::string& option3,
                    std::function<void()> callable1, std::function<void()> callable2,
                    std::function<void()> callable3) override;
    void SetPodiumPreviewNeedsRefresh() override;

private:
    Core* m_core;
};
