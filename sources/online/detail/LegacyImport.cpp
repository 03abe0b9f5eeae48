#include "online/detail/LegacyImport.h"

#include "capture/saveimage/SaveImage.h"
#include "foundation/voxels/raster/Raster.h"
#include "logging/Print.h"
#include "qeframework/qeutils/Base64.h"
#include "studio/CardManager.h"

#include <json/value.h>
#include <json/writer.h>
#include <sqlite3.h>
#include <stb/stb_image.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace LegacyDb
{
namespace
{
// Pictures beyond these are not decoded: the card keeps its picture bytes without a thumbnail.
constexpr uintmax_t kMaxPictureBytes = 64u << 20;
constexpr int kMaxPictureSide = 16384;

struct StatementDeleter
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct DatabaseCloser
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

bool IsText(sqlite3_stmt* statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    return type == SQLITE_TEXT || type == SQLITE_NULL;
}

bool IsInteger(sqlite3_stmt* statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    return type == SQLITE_INTEGER || type == SQLITE_NULL;
}

bool IsNumber(sqlite3_stmt* statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT || type == SQLITE_NULL;
}

std::string Text(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text),
                       size_t(sqlite3_column_bytes(statement, column)));
}

// Runs the query over every row. A table that is not there gives no rows; any other
// failure, or a row the reader refuses, gives the reason.
template <class ReadRow>
Ve::Status ForEachRow(sqlite3* db, const char* table, int columns, ReadRow readRow)
{
    const std::string query = std::string("SELECT * FROM `") + table + "`;";
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(db, query.c_str(), -1, &raw, nullptr);
    Statement statement(raw);
    if (prepared != SQLITE_OK)
    {
        const std::string message = sqlite3_errmsg(db);
        if (message.rfind("no such table", 0) == 0)
            return Ve::Status::Ok();
        return Ve::Status::Error(std::string("The table ") + table + " cannot be read: " + message);
    }
    if (sqlite3_column_count(statement.get()) < columns)
        return Ve::Status::Error(std::string("The table ") + table + " has too few columns");
    while (true)
    {
        const int stepped = sqlite3_step(statement.get());
        if (stepped == SQLITE_DONE)
            return Ve::Status::Ok();
        if (stepped != SQLITE_ROW)
            return Ve::Status::Error(std::string("The table ") + table +
                                     " cannot be read: " + sqlite3_errmsg(db));
        if (Ve::Status row = readRow(statement.get()); !row)
            return Ve::Status::Error(std::string("A row of ") + table + " " + row.Reason());
    }
}

std::string Fixed(float value)
{
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, double(value), std::chars_format::fixed, 6);
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("0.000000");
}

// The bytes of a picture named by the database: one plain name inside the folder.
bool ReadPicture(const fs::path& mediaFolder, const std::string& name, std::string& bytes)
{
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    const fs::path path = mediaFolder / name;
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxPictureBytes || !fs::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.resize(size_t(size));
    in.read(bytes.data(), std::streamsize(size));
    return size_t(in.gcount()) == bytes.size();
}
} // namespace

std::string RendererName(const std::string& code)
{
    if (code == "s")
        return "Surface";
    if (code == "c")
        return "Cinematic";
    return "MultipurposeShader";
}

std::string RenderSettings(const Attachment& attachment, const std::vector<Slider>& sliders)
{
    Json::Value options(Json::arrayValue);
    size_t start = attachment.options.find(',');
    while (start != std::string::npos)
    {
        const size_t next = attachment.options.find(',', start + 1);
        options.append(attachment.options.substr(
            start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
        start = next;
    }
    Json::Value values(Json::objectValue);
    std::string red, green, blue;
    for (const Slider& slider : sliders)
    {
        if (slider.name == "intensityR")
            red = Fixed(slider.value);
        else if (slider.name == "intensityG")
            green = Fixed(slider.value);
        else if (slider.name == "intensityB")
            blue = Fixed(slider.value);
        else
            values["u_" + slider.name] = double(slider.value);
    }
    std::string rgb;
    for (const std::string* part : {&red, &green, &blue})
    {
        if (part->empty())
            continue;
        if (!rgb.empty())
            rgb += ' ';
        rgb += *part;
    }
    values["u_intensity_rgb"] = rgb;
    Json::Value render(Json::objectValue);
    render["EnabledOptions"] = options;
    render["Sliders"] = values;
    Json::Value settings(Json::objectValue);
    settings["ActiveRenderer"] = attachment.rendererName;
    settings["Renders"][attachment.rendererName] = render;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, settings);
}

std::string Thumbnail(const std::string& pictureBytes)
{
    if (pictureBytes.empty() || pictureBytes.size() > size_t(INT32_MAX))
        return std::string();
    const auto* data = reinterpret_cast<const stbi_uc*>(pictureBytes.data());
    const int length = int(pictureBytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels) || width < 4 ||
        height < 4 || width > kMaxPictureSide || height > kMaxPictureSide)
        return std::string();
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!pixels)
        return std::string();
    // Rasters keep their rows bottom up.
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
    for (int row = 0; row < height; ++row)
        std::memcpy(picture.GetScanLinePtr(row, 0, true),
                    pixels + size_t(height - 1 - row) * size_t(width) * 4, size_t(width) * 4);
    stbi_image_free(pixels);
    const Raster small = Resize(picture, glm::ivec2(width / 4, height / 4));
    const std::vector<uint8_t> png = Raster2PNG(small);
    return png.empty() ? std::string() : Base64Encode(png.data(), int(png.size()));
}

Ve::Result<Contents> ReadDatabase(sqlite3* db)
{
    Contents contents;
    Ve::Status read = ForEachRow(db, "OstrelnoteBackend_volumeattachment", 6,
                                 [&](sqlite3_stmt* row)
                                 {
                                     if (!IsInteger(row, 0) || !IsText(row, 1) || !IsText(row, 2) ||
                                         !IsText(row, 3) || !IsText(row, 4) || !IsInteger(row, 5))
                                         return Ve::Status::Error("has columns of the wrong type");
                                     Attachment attachment;
                                     attachment.id = sqlite3_column_int64(row, 0);
                                     attachment.projectName = Text(row, 1);
                                     attachment.rendererName = RendererName(Text(row, 2));
                                     attachment.scenePose = Text(row, 3);
                                     attachment.options = Text(row, 4);
                                     attachment.currentFrame = sqlite3_column_int64(row, 5);
                                     contents.attachments[attachment.id] = attachment;
                                     return Ve::Status::Ok();
                                 });
    if (!read)
        return read;
    read = ForEachRow(db, "OstrelnoteBackend_slidertable", 4,
                      [&](sqlite3_stmt* row)
                      {
                          if (!IsInteger(row, 0) || !IsText(row, 1) || !IsNumber(row, 2) ||
                              !IsInteger(row, 3))
                              return Ve::Status::Error("has columns of the wrong type");
                          Slider slider;
                          slider.id = sqlite3_column_int64(row, 0);
                          slider.name = Text(row, 1);
                          slider.value = float(sqlite3_column_double(row, 2));
                          slider.attachmentId = sqlite3_column_int64(row, 3);
                          contents.sliders[slider.attachmentId].push_back(slider);
                          return Ve::Status::Ok();
                      });
    if (!read)
        return read;
    read = ForEachRow(db, "OstrelnoteBackend_card", 13,
                      [&](sqlite3_stmt* row)
                      {
                          for (int column : {1, 2, 3, 7, 10})
                          {
                              if (!IsText(row, column))
                                  return Ve::Status::Error("has columns of the wrong type");
                          }
                          if (!IsInteger(row, 12))
                              return Ve::Status::Error("has columns of the wrong type");
                          CardRow card;
                          card.title = Text(row, 1);
                          card.pictureName = Text(row, 2);
                          card.description = Text(row, 3);
                          card.pose = Text(row, 7);
                          card.key = Text(row, 10);
                          card.attachmentId = sqlite3_column_int64(row, 12);
                          contents.cards.push_back(std::move(card));
                          return Ve::Status::Ok();
                      });
    if (!read)
        return read;
    return contents;
}

Ve::Result<Contents> ReadDatabaseBytes(const std::string& bytes)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    {
        sqlite3_close(raw);
        return Ve::Status::Error("No database could be made in memory");
    }
    std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
    // SQLite owns and frees the copy; it may not grow it.
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size() ? bytes.size() : 1));
    if (!copy)
        return Ve::Status::Error("No memory for the database's bytes");
    std::memcpy(copy, bytes.data(), bytes.size());
    if (sqlite3_deserialize(
            db.get(), "main", copy, sqlite3_int64(bytes.size()), sqlite3_int64(bytes.size()),
            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
        return Ve::Status::Error("The bytes are no database");
    return ReadDatabase(db.get());
}

std::vector<std::pair<std::string, CardRecord>> BuildCards(const Contents& contents,
                                                           const fs::path& mediaFolder)
{
    static const Attachment kNoAttachment{};
    static const std::vector<Slider> kNoSliders;
    std::vector<std::pair<std::string, CardRecord>> cards;
    for (const CardRow& row : contents.cards)
    {
        const auto attachmentIt = contents.attachments.find(row.attachmentId);
        const Attachment& attachment =
            attachmentIt != contents.attachments.end() ? attachmentIt->second : kNoAttachment;
        const auto slidersIt = contents.sliders.find(row.attachmentId);
        const std::vector<Slider>& sliders =
            slidersIt != contents.sliders.end() ? slidersIt->second : kNoSliders;

        CardRecord card;
        card.m_hasPose = true;
        card.m_has_2 = false;
        card.m_currentFrame = int32_t(attachment.currentFrame);
        card.PoseFromJson(Json::Value(row.pose));
        card.ScenePoseFromJson(Json::Value(attachment.scenePose));
        card.m_projectName = attachment.projectName;
        card.m_title = row.title;
        card.m_description = row.description;
        card.m_imageFilename = row.pictureName;
        card.m_shaderSettings = RenderSettings(attachment, sliders);
        std::string picture;
        if (ReadPicture(mediaFolder, row.pictureName, picture))
        {
            card.m_imageDataFull = Base64Encode(picture.data(), int(picture.size()));
            card.m_imageDataThumbnail = Thumbnail(picture);
        }
        cards.emplace_back(row.key.empty() ? CardManager::NewCardId() : row.key, std::move(card));
    }
    return cards;
}

Ve::Result<int> ImportDatabase(const fs::path& database, const fs::path& mediaFolder,
                               CardManager& cards)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
    if (opened != SQLITE_OK)
        return Ve::Status::Error("The old database cannot be opened: " +
                                 std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
    Ve::Result<Contents> contents = ReadDatabase(db.get());
    if (!contents)
        return contents.GetStatus();
    int stored = 0;
    for (const auto& [key, card] : BuildCards(contents.Value(), mediaFolder))
    {
        if (!cards.SaveCardToDB(card.m_projectName, key, card))
            return Ve::Status::Error("The card \"" + card.m_title + "\" could not be stored");
        ++stored;
    }
    return stored;
}
} // namespace LegacyDb
