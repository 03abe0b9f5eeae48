#pragma once
#include "common/Result.h"
#include "studio/CardRecord.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CardManager;
struct sqlite3;

// The older application's database, read and turned into cards.
namespace LegacyDb
{
struct Attachment
{
    int64_t id = 0;
    std::string projectName;
    std::string rendererName;
    std::string scenePose;
    std::string options;
    int64_t currentFrame = 0;
};

struct Slider
{
    int64_t id = 0;
    std::string name;
    float value = 0.0f;
    int64_t attachmentId = 0;
};

struct CardRow
{
    std::string title;
    std::string pictureName;
    std::string description;
    std::string pose;
    std::string key;
    int64_t attachmentId = 0;
};

struct Contents
{
    std::map<int64_t, Attachment> attachments;
    std::map<int64_t, std::vector<Slider>> sliders;
    std::vector<CardRow> cards;
};

// "MultipurposeShader", "Surface" or "Cinematic" for "m", "s", "c"; the first otherwise.
std::string RendererName(const std::string& code);
// The render settings text of a card: the active renderer and its options and sliders.
std::string RenderSettings(const Attachment& attachment, const std::vector<Slider>& sliders);
// The base64 PNG of the picture at a quarter of its width and height; empty when the
// bytes are no picture or the quarter would have no pixels.
std::string Thumbnail(const std::string& pictureBytes);

// The three tables; a missing table gives no rows. A damaged database, or a row whose
// columns are of types that cannot be read, gives the reason.
Ve::Result<Contents> ReadDatabase(sqlite3* db);
// The same over a database file's bytes held in memory.
Ve::Result<Contents> ReadDatabaseBytes(const std::string& bytes);
// The cards (with their keys) the contents describe, pictures read from mediaFolder.
std::vector<std::pair<std::string, CardRecord>>
BuildCards(const Contents& contents, const std::filesystem::path& mediaFolder);
// Reads the database file and stores every card; the number stored, or the reason when the
// database could not be read or a card was not stored.
Ve::Result<int> ImportDatabase(const std::filesystem::path& database,
                               const std::filesystem::path& mediaFolder, CardManager& cards);
} // namespace LegacyDb
