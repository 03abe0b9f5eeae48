#include "studio/CardManager.h"

#include "capture/saveimage/SaveImage.h"
#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qeutils/Base64.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/CardServices.h"
#include "taskmanager/TaskManager.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <leveldb/db.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>

namespace
{
std::string Key(const std::string& projectName, const std::string& cardId)
{
    return projectName + "::" + cardId;
}

// Reads one card from bytes it does not copy; false with the reason when they hold none
// (the card is then as it was: the reader changes it only once the whole card is read).
bool ReadCardBytes(const char* data, size_t size, CardRecord& card, std::string& reason)
{
    Qe::FileHandle file(std::make_unique<MemoryFileNoCopy>(const_cast<char*>(data), size), "");
    try
    {
        ReadCardRecord(std::move(file), card);
    }
    catch (const std::exception& e)
    {
        reason = e.what();
        return false;
    }
    return true;
}

std::string CardBytes(const CardRecord& card)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    WriteCardRecord(file, card);
    return std::string(file.GetPointerConst(), file.GetSize());
}

std::string PngBase64(const Raster& picture)
{
    const std::vector<uint8_t> png = Raster2PNG(picture);
    return png.empty() ? std::string() : Base64Encode(png.data(), int(png.size()));
}

void Call(CSharpCallback* callback)
{
    if (callback)
        callback->PerformVoidCallback();
}

const char* const k_storeNotice =
    "Veltrin can't seem to access your cards. Card features will be disabled for now, and "
    "pictures taken in Veltrin will just be saved in your user pictures directory.";
} // namespace

CardManager::CardManager(CardServices* services)
    : CardManager(services, Qe::FileSystem::GetAbsolutePath("cards", Qe::Location::LocalAppData))
{
}

CardManager::CardManager(CardServices* services, const std::filesystem::path& storeFolder)
    : m_services(services), m_token(std::make_shared<CardManager*>(this))
{
    OpenStore(storeFolder);
}

CardManager::~CardManager()
{
    m_token.reset();
}

void CardManager::OpenStore(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    leveldb::Options options;
    options.create_if_missing = true;
    leveldb::DB* db = nullptr;
    const leveldb::Status status = leveldb::DB::Open(options, folder.string(), &db);
    if (status.ok())
    {
        m_db.reset(db);
        return;
    }
    // A store that does not open is left as it is: nothing repairs or replaces it, and
    // the reason is told once.
    delete db;
    m_storeError = status.ToString();
    Print(LogLevel::Error, "The card store %s does not open, cards are off: %s",
          folder.string().c_str(), m_storeError.c_str());
    if (m_services && m_services->ShouldNotifyStoreFailure())
        m_services->ShowNotification(k_storeNotice);
}

CardRecord CardManager::CreateCard()
{
    CardRecord card;
    if (!m_services)
        return card;
    const std::optional<CardProjectView> current = m_services->GetCurrentProjectView();
    if (!current)
        return card;
    if (const Qe::VRWorldTransform* world = m_services->GetVRWorldTransform())
    {
        card.m_user_position = world->GetTrackedWorldPosition();
        card.m_user_rotation = glm::quat_cast(world->GetMatrix());
        card.m_hasPose = true;
    }
    card.m_scene_position = current->position;
    card.m_scene_rotation = current->rotation;
    card.m_scene_scale = glm::vec3(current->scale);
    std::string time = Qe::FileSystem::GenDateTimeSecStr();
    time.erase(std::remove_if(time.begin(), time.end(), [](char c) { return c < '0' || c > '9'; }),
               time.end());
    card.m_title = time;
    card.m_description = "No Description";
    card.m_projectName = current->name;
    if (current->isVolume)
    {
        card.m_currentFrame = current->frame;
        card.m_shaderSettings = current->renderSettings;
    }
    if (const std::optional<CardProjectView> attached = m_services->GetAttachedProjectView())
    {
        card.m_has_2 = true;
        card.m_position_2 = attached->position;
        card.m_rotation_2 = attached->rotation;
        card.m_scale_2 = glm::vec3(attached->scale);
        card.m_projectName_2 = attached->name;
        card.m_shaderSettings_2 = attached->renderSettings;
    }
    return card;
}

std::string CardManager::PicturePath(const std::string& projectName, const std::string& time)
{
    // The name may come from a peer: nothing in it may leave the pictures folder.
    std::string folder;
    for (size_t i = 0; i < projectName.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(projectName[i]);
        if (c == '.' && i + 1 < projectName.size() && projectName[i + 1] == '.')
        {
            folder += "__";
            ++i;
        }
        else if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f)
            folder += '_';
        else
            folder += char(c);
    }
    if (folder == ".")
        folder = "_";
    const std::string file = time + ".png";
    return folder.empty() ? file : folder + "/" + file;
}

glm::ivec2 CardManager::ThumbnailSize(glm::ivec2 pictureSize)
{
    return glm::max(pictureSize / 8, glm::ivec2(1));
}

std::string CardManager::NewCardId()
{
    // boost's generator draws from the system's cryptographic source and sets the
    // version and variant bits.
    static thread_local boost::uuids::random_generator generator;
    const boost::uuids::uuid id = generator();
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (const uint8_t byte : id)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string CardManager::SaveCard(CardRecord card, Raster picture)
{
    const std::string path = PicturePath(card.m_projectName, Qe::FileSystem::GenDateTimeSecStr());
    std::shared_ptr<leveldb::DB> db = m_db;
    std::weak_ptr<CardManager*> token = m_token;
    TaskManager::GetInstance().AddPriorityTask(TaskManager::Task(
        [card = std::move(card), picture = std::move(picture), path, db,
         token](TaskManager::Task::Completion& completion) mutable
        {
            const glm::ivec3 size = picture.GetSize();
            if (picture.Valid() && size.x > 0 && size.y > 0)
            {
                WritePngFile(picture, path, Qe::Location::UserPictures, true);
                card.m_imageDataFull = PngBase64(picture);
                card.m_imageDataThumbnail =
                    PngBase64(Resize(picture, ThumbnailSize(glm::ivec2(size.x, size.y))));
            }
            else
                Print(LogLevel::Warning, "The card of %s is stored without a picture: it has none",
                      card.m_projectName.c_str());
            if (db)
            {
                const leveldb::Status status = db->Put(
                    leveldb::WriteOptions(), Key(card.m_projectName, NewCardId()), CardBytes(card));
                if (!status.ok())
                    Print(LogLevel::Error, "The card of %s is not stored: %s",
                          card.m_projectName.c_str(), status.ToString().c_str());
            }
            completion = [token]
            {
                if (const std::shared_ptr<CardManager*> manager = token.lock())
                    Call((*manager)->m_cardSavedCallback);
            };
        }));
    return path;
}

bool CardManager::SaveCardToDB(const std::string& projectName, const std::string& cardId,
                               const CardRecord& card)
{
    if (!m_db)
        return false;
    return m_db->Put(leveldb::WriteOptions(), Key(projectName, cardId), CardBytes(card)).ok();
}

CardRecord CardManager::GetCard(const std::string& projectName, const std::string& cardId)
{
    CardRecord card;
    if (!m_db)
        return card;
    std::string value;
    if (!m_db->Get(leveldb::ReadOptions(), Key(projectName, cardId), &value).ok())
        return card;
    std::string reason;
    if (!ReadCardBytes(value.data(), value.size(), card, reason))
        Print(LogLevel::Warning, "The card %s of %s is damaged: %s", cardId.c_str(),
              projectName.c_str(), reason.c_str());
    return card;
}

bool CardManager::DeleteCard(const std::string& projectName, const std::string& cardId)
{
    if (!m_db)
        return false;
    return m_db->Delete(leveldb::WriteOptions(), Key(projectName, cardId)).ok();
}

ProjectCards CardManager::GetProjectCards(const std::string& projectName)
{
    ProjectCards cards;
    // A key's project is its text before the first ':': a name holding ':' owns no key.
    if (!m_db || projectName.find(':') != std::string::npos)
        return cards;
    // Keys come in order, and so do the ids of one project: each card goes at the end, and
    // is read in its place in the map.
    const auto add = [&](const leveldb::Slice key, const leveldb::Slice value, size_t idFrom)
    {
        const auto card = cards.emplace_hint(
            cards.end(), std::string(key.data() + idFrom, key.size() - idFrom), CardRecord());
        std::string reason;
        if (ReadCardBytes(value.data(), value.size(), card->second, reason))
            return;
        cards.erase(card);
        Print(LogLevel::Warning, "The card %.*s is left out: %s", int(key.size()), key.data(),
              reason.c_str());
    };
    // A listing reads every value of the project once, pictures included (megabytes a card):
    // kept in the block cache they would only push out what point reads keep there.
    leveldb::ReadOptions scan;
    scan.fill_cache = false;
    std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(scan));
    // A key that is the bare name is the project's own card under that id; it sorts first.
    // Once it is listed, another project's key right after it ends the listing.
    it->Seek(projectName);
    if (it->Valid() && it->key() == leveldb::Slice(projectName))
    {
        add(it->key(), it->value(), 0);
        it->Next();
    }
    // The project's keys are those beginning "<name>:". Names that extend this one by a
    // byte below ':' sort before them and are not its: seeking past them reads none of
    // their values (the listing of "p 1" would otherwise step over all of "p 10".."p 19").
    const std::string prefix = projectName + ':';
    if (cards.empty())
        it->Seek(prefix);
    for (; it->Valid() && it->key().starts_with(prefix); it->Next())
    {
        const leveldb::Slice key = it->key();
        // The id is the last ':'-separated token.
        const std::string_view text(key.data(), key.size());
        add(key, it->value(), text.rfind(':') + 1);
    }
    return cards;
}

bool CardManager::SaveCardToFile(const CardRecord& card, const std::filesystem::path& path)
{
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_WRITE, Qe::Location::WorkingDir);
    if (!file.Valid())
        return false;
    const std::string bytes = CardBytes(card);
    return file.Write(bytes.data(), bytes.size());
}

CardRecord CardManager::GetSupplementalCard(const std::filesystem::path& path)
{
    CardRecord card;
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
    if (!file.Valid())
        return card;
    CardRecord read;
    try
    {
        ReadCardRecord(file, read);
    }
    catch (const std::exception& e)
    {
        Print(LogLevel::Warning, "The card file %s is damaged: %s", path.string().c_str(),
              e.what());
        return card;
    }
    return read;
}

void CardManager::RefreshProjectTreeView()
{
    Call(m_refreshProjectTreeViewCallback);
}

void CardManager::RefreshPresentationTreeView()
{
    Call(m_refreshPresentationTreeViewCallback);
}
