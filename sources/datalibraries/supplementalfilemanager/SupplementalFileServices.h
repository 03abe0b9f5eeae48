#pragma once
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "studio/CardRecord.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class MP4Decoder;
class RoomManager;
class SupplementalLibrary;
namespace StateSync
{
class WorldState;
}

// A file of the presentation playing, as the presentation holds it: its name and bytes.
struct PresentationSupplementaryFile
{
    std::string name;
    Qe::FileHandle file;
};

// What the supplemental file manager calls of the application (Core's adapter implements
// it): the library, the decoder, the room and the world state it hands out, and the
// members of the session client, the narration player, the presentation manager, the card
// manager, the menus and the podium's preview that the manager uses.
class SupplementalFileServices
{
public:
    virtual SupplementalLibrary* GetSupplementalLibrary() const = 0;
    virtual MP4Decoder* GetMP4Decoder() const = 0;
    virtual RoomManager* GetRoom() const = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;
    // MultiplayerClient::GetState: 0 none, 1 initialised, 2 connected, 3 recording.
    virtual int GetMultiplayerState() const = 0;
    // MultiplayerClient::UpdateSupplementalImage: the picture (or only its name, with an
    // empty handle) for the local world state and the peers; called on worker threads too.
    virtual void UpdateSupplementalImage(const std::string& name, const Qe::FileHandle& file) = 0;
    // NarrationPlayer::GetState: 0 idle, 1 recording, 2 playing, 3 paused.
    virtual int GetNarrationState() const = 0;
    virtual void RequireSupplementalFile(const std::string& name) = 0;
    // PresentationManager::GetState: 0 idle, 1 playing, 2 converting a presentation.
    virtual int GetPresentationState() const = 0;
    // The supplementary files of PresentationManager::GetCurrentPresentation.
    virtual std::vector<PresentationSupplementaryFile> GetCurrentPresentationFiles() const = 0;
    // CardManager::GetSupplementalCard: an empty card when the file cannot be read.
    virtual CardRecord GetSupplementalCard(const std::filesystem::path& path) const = 0;
    // CardManager::RestoreState, with a named second project or with the two flags.
    virtual void RestoreCardState(const CardRecord& card, const std::string& attachedProject) = 0;
    virtual void RestoreCardState(const CardRecord& card, bool applyWhenConnected,
                                  bool isSharedState) = 0;
    // MenuStateMachine::ShowPrompt, a question of three options; false while another shows.
    virtual bool ShowPrompt(const std::string& label, const std::string& title,
                            const std::string& option1, const std::string& option2,
                            const std::string& option3, std::function<void()> callable1,
                            std::function<void()> callable2, std::function<void()> callable3) = 0;
    // Preview::SetNeedsRefresh on the preview the podium holds.
    virtual void SetPodiumPreviewNeedsRefresh() = 0;

protected:
    ~SupplementalFileServices() = default;
};
