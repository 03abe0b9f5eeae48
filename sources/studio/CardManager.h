#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "studio/CardRecord.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

class CardProject;
class CardServices;
class CSharpCallback;
namespace leveldb
{
class DB;
}

// What restoring a card without a pose does with the user's place. A card the user took or
// read keeps the user where they stand; the engine's own openings of projects by name (a
// path, a lesson, another program) let the project viewer seat the user as it does for
// every opening.
enum class CardUserPlace
{
    Keep,
    Seat,
};

// The saved view cards: takes a card of the current view, stores it with its picture in
// the user's card store (LevelDB "cards" under the local application data, keys
// "<project>::<32 hex digits>"), lists a project's cards, reads, deletes and restores
// them, and reads and writes single cards as files. Built without services it only stores
// and reads. Used on the main thread; a save encodes and stores on a worker.
class VE_API CardManager
{
public:
    explicit CardManager(CardServices* services = nullptr);
    // The store under another folder (tests, the import of old databases).
    CardManager(CardServices* services, const std::filesystem::path& storeFolder);
    ~CardManager();
    CardManager(const CardManager&) = delete;
    CardManager& operator=(const CardManager&) = delete;

    // A card of the current view, without its picture (a default card without services
    // or without an open project).
    CardRecord CreateCard();
    // Stores the card with the picture on a worker and returns at once with the picture's
    // path under the user's pictures folder; the card-saved callback follows on the main
    // thread once the work is done, whether the store took the card or not.
    std::string SaveCard(CardRecord card, Raster picture);

    bool SaveCardToDB(const std::string& projectName, const std::string& cardId,
                      const CardRecord& card);
    // The default card for an id that is not stored or a value that is no card.
    CardRecord GetCard(const std::string& projectName, const std::string& cardId);
    bool DeleteCard(const std::string& projectName, const std::string& cardId);
    // The cards of exactly this project by id; damaged values are left out with a reason.
    ProjectCards GetProjectCards(const std::string& projectName);

    static bool SaveCardToFile(const CardRecord& card, const std::filesystem::path& path);
    static CardRecord GetSupplementalCard(const std::filesystem::path& path);

    // Brings the card's view back: shares its projects with the session first unless it
    // came from there (and, while connected, waits for the session to open them unless
    // applyWhenConnected), then reopens and places them at the next frame. A card with a
    // pose puts the user where it was taken; one without leaves the user's place as the
    // last argument says.
    void RestoreState(const CardRecord& card, bool applyWhenConnected = false,
                      bool isSharedState = false, CardUserPlace place = CardUserPlace::Keep);
    // The card with the named library project as its second project.
    void RestoreState(const CardRecord& card, const std::string& attachedProject,
                      CardUserPlace place = CardUserPlace::Keep);

    std::pair<bool, CardRecord> GetIsRestoringSharedCard() const { return m_isRestoringSharedCard; }
    void SetIsRestoringSharedCard(bool restoring)
    {
        m_isRestoringSharedCard = {restoring, CardRecord()};
    }
    // True only while a restore that keeps the user's place pushes the project viewer: the
    // viewer then leaves the user, the world and the camera where they are instead of
    // seating the user as an opening does.
    bool GetIsKeepingUserPlace() const { return m_keepingUserPlace; }

    void SetCardSavedCallback(CSharpCallback* callback) { m_cardSavedCallback = callback; }
    void SetRefreshProjectInfoCallback(CSharpCallback* callback)
    {
        m_refreshProjectInfoCallback = callback;
    }
    void SetRefreshProjectTreeViewCallback(CSharpCallback* callback)
    {
        m_refreshProjectTreeViewCallback = callback;
    }
    void SetRefreshPresentationTreeViewCallback(CSharpCallback* callback)
    {
        m_refreshPresentationTreeViewCallback = callback;
    }
    void RefreshProjectTreeView();
    void RefreshPresentationTreeView();
    void CreateTest() {}

    // Whether the store opened; the reason when it did not.
    bool IsStoreOpen() const { return m_db != nullptr; }
    const std::string& GetStoreError() const { return m_storeError; }

    // The relative path of a card picture for a project name taken at a time text: the
    // name with separators, "..", ":" and control characters replaced by "_", a folder of
    // that name, and "<time>.png" in it.
    static std::string PicturePath(const std::string& projectName, const std::string& time);
    // Width and height divided by eight, at least one each.
    static glm::ivec2 ThumbnailSize(glm::ivec2 pictureSize);
    // 32 lower-case hexadecimal digits of a random version 4 UUID.
    static std::string NewCardId();

private:
    void OpenStore(const std::filesystem::path& folder);
    void RestoreTask(const CardRecord& card, bool applyWhenConnected, bool isSharedState,
                     CardUserPlace place);
    void RestoreNamedTask(const CardRecord& card, const std::string& attachedProject,
                          CardUserPlace place);
    // The project viewer pushed for a restore; a card without a pose that keeps the user's
    // place tells the viewer so for this push only.
    CardProject* OpenProjectViewer(const CardRecord& card, CardUserPlace place);
    void RestoreUserPose(const CardRecord& card);

    CardServices* m_services = nullptr;
    // Shared with the background saves, which keep the store open until they are done.
    std::shared_ptr<leveldb::DB> m_db;
    std::pair<bool, CardRecord> m_isRestoringSharedCard{false, CardRecord()};
    bool m_keepingUserPlace = false;
    CSharpCallback* m_cardSavedCallback = nullptr;
    CSharpCallback* m_refreshProjectInfoCallback = nullptr;
    CSharpCallback* m_refreshProjectTreeViewCallback = nullptr;
    CSharpCallback* m_refreshPresentationTreeViewCallback = nullptr;
    std::string m_storeError;
    // Queued work reaches the manager only through this token: gone with the manager.
    std::shared_ptr<CardManager*> m_token;
};
