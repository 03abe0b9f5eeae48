#include "online/LegacyDatabaseImporter.h"

#include "capture/saveimage/SaveImage.h"
#include "foundation/voxels/raster/Raster.h"
#include "online/detail/LegacyImport.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeutils/Base64.h"
#include "studio/CardManager.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <json/reader.h>
#include <json/value.h>
#include <sqlite3.h>
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <tuple>

namespace fs = std::filesystem;

namespace
{
struct Home
{
    VeTest::TempDir dir;
    VeTest::ScopedEnv home{"HOME", dir.Path().c_str()};
    VeTest::ScopedEnv state{"XDG_STATE_HOME", (dir.Path() / "state").c_str()};
    VeTest::ScopedEnv data{"XDG_DATA_HOME", (dir.Path() / "data").c_str()};
};

void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << "\n"
        << sql;
}

// The old application's tables, in the column positions it used.
const char* kSchema =
    "CREATE TABLE OstrelnoteBackend_volumeattachment (id INTEGER, project TEXT, renderer TEXT,"
    " scenePose TEXT, options TEXT, frame INTEGER);"
    "CREATE TABLE OstrelnoteBackend_slidertable (id INTEGER, name TEXT, value REAL,"
    " attachment INTEGER);"
    "CREATE TABLE OstrelnoteBackend_card (id INTEGER, title TEXT, picture TEXT, description"
    " TEXT, c4, c5, c6, pose TEXT, c8, c9, key TEXT, c11, attachment INTEGER);";

std::string CardRow(int id, const std::string& title, const std::string& picture,
                    const std::string& key, int attachment)
{
    return "INSERT INTO OstrelnoteBackend_card VALUES (" + std::to_string(id) + ", '" + title +
           "', '" + picture + "', 'about " + title +
           "', 0, 0, 0, '{\"position\":{\"X\":1,\"Y\":2,\"Z\":3}}', 0, 0, '" + key + "', 0, " +
           std::to_string(attachment) + ");";
}

void WritePicture(const fs::path& path, int width, int height)
{
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = static_cast<uint8_t*>(picture.GetScanLinePtr(y, 0, true));
        for (int x = 0; x < width * 4; ++x)
            row[x] = uint8_t(x + y);
    }
    const std::vector<uint8_t> png = Raster2PNG(picture);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// The old database of three cards (the third one's picture missing) in the sandbox's local
// application data, with its media folder.
class LegacyImportTest : public ::testing::Test
{
protected:
    LegacyImportTest()
    {
        m_database = Qe::FileSystem::GetAbsolutePath("localdb.sqlite", Qe::Location::LocalAppData);
        m_media = m_database.parent_path() / "media";
        fs::create_directories(m_media);
        WritePicture(m_media / "one.png", 100, 60);
        WritePicture(m_media / "two.png", 100, 60);
    }

    void MakeDatabase(const std::string& extra = "")
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_database.c_str(), &db), SQLITE_OK);
        Exec(db, kSchema);
        Exec(db, "INSERT INTO OstrelnoteBackend_volumeattachment VALUES (1, 'Brain', 'm', '', "
                 "'x,Old', 0);"
                 "INSERT INTO OstrelnoteBackend_volumeattachment VALUES (1, 'Brain', 's', "
                 "'{\"scale\":{\"X\":2,\"Y\":2,\"Z\":2}}', 'x,Shading,Lighting', 4);"
                 "INSERT INTO OstrelnoteBackend_slidertable VALUES (1, 'intensityR', 1, 1);"
                 "INSERT INTO OstrelnoteBackend_slidertable VALUES (2, 'intensityG', 0.5, 1);"
                 "INSERT INTO OstrelnoteBackend_slidertable VALUES (3, 'intensityB', 0.25, 1);"
                 "INSERT INTO OstrelnoteBackend_slidertable VALUES (4, 'gamma', 2, 1);");
        Exec(db, CardRow(1, "First", "one.png", "k1", 1) +
                     CardRow(2, "Second", "two.png", "k2", 1) +
                     CardRow(3, "Third", "gone.png", "k3", 1) + extra);
        sqlite3_close(db);
    }

    Home m_home;
    VeTest::LogCapture m_log;
    fs::path m_database;
    fs::path m_media;
};

TEST_F(LegacyImportTest, EveryCardIsStoredThenTheOldDatabaseGoes)
{
    MakeDatabase();
    LegacyDatabaseImporter importer;
    ASSERT_TRUE(importer.Succeeded()) << importer.GetReason();
    EXPECT_EQ(importer.GetImportedCount(), 3);
    EXPECT_FALSE(fs::exists(m_database));
    EXPECT_FALSE(fs::exists(m_media));

    CardManager cards;
    ASSERT_TRUE(cards.IsStoreOpen()) << cards.GetStoreError();
    const ProjectCards stored = cards.GetProjectCards("Brain");
    ASSERT_EQ(stored.size(), 3u);
    int thumbnails = 0;
    for (const char* key : {"k1", "k2", "k3"})
    {
        SCOPED_TRACE(key);
        ASSERT_EQ(stored.count(key), 1u);
        const CardRecord& card = stored.at(key);
        EXPECT_EQ(card.m_shaderSettings,
                  "{\"ActiveRenderer\":\"Surface\",\"Renders\":{\"Surface\":{\"EnabledOptions\":"
                  "[\"Shading\",\"Lighting\"],\"Sliders\":{\"u_gamma\":2.0,\"u_intensity_rgb\":"
                  "\"1.000000 0.500000 0.250000\"}}}}");
        EXPECT_EQ(card.m_currentFrame, 4);
        EXPECT_EQ(card.m_user_position, glm::vec3(1, 2, 3));
        EXPECT_EQ(card.m_scene_scale, glm::vec3(2, 2, 2));
        if (card.m_imageDataThumbnail.empty())
            continue;
        ++thumbnails;
        const std::string png = Base64Decode(card.m_imageDataThumbnail);
        int width = 0, height = 0, channels = 0;
        ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                          int(png.size()), &width, &height, &channels));
        EXPECT_EQ(width, 25);
        EXPECT_EQ(height, 15);
    }
    EXPECT_EQ(thumbnails, 2);
    EXPECT_EQ(stored.at("k1").m_title, "First");
    EXPECT_EQ(stored.at("k1").m_description, "about First");
    EXPECT_FALSE(stored.at("k1").m_imageDataFull.empty());
    // The card whose picture is gone keeps its name and has no picture.
    EXPECT_EQ(stored.at("k3").m_imageFilename, "gone.png");
    EXPECT_TRUE(stored.at("k3").m_imageDataFull.empty());
}

TEST_F(LegacyImportTest, NothingIsDeletedUnlessEveryCardWasStored)
{
    struct Case
    {
        std::string name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"a damaged database",
         [&] { std::ofstream(m_database, std::ios::binary) << std::string(4096, '\x5a'); }},
        {"a card of the wrong types",
         [&]
         {
             MakeDatabase("INSERT INTO OstrelnoteBackend_card VALUES (4, x'00ff', 'a', 'b', 0, "
                          "0, 0, '', 0, 0, 'k4', 0, 1);");
         }},
        {"a card table of too few columns",
         [&]
         {
             sqlite3* db = nullptr;
             sqlite3_open(m_database.c_str(), &db);
             Exec(db, "CREATE TABLE OstrelnoteBackend_card (id INTEGER, title TEXT);");
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(m_database);
        c.prepare();
        LegacyDatabaseImporter importer;
        EXPECT_FALSE(importer.Succeeded());
        EXPECT_FALSE(importer.GetReason().empty());
        EXPECT_TRUE(fs::exists(m_database));
        EXPECT_TRUE(fs::exists(m_media / "one.png"));
    }
}

TEST_F(LegacyImportTest, WithTheCardStoreUnavailableBothStay)
{
    MakeDatabase();
    // The store is held open by another manager: the import's own cannot open it.
    CardManager holder;
    ASSERT_TRUE(holder.IsStoreOpen());
    LegacyDatabaseImporter importer;
    EXPECT_FALSE(importer.Succeeded());
    EXPECT_TRUE(fs::exists(m_database));
    EXPECT_TRUE(fs::exists(m_media / "one.png"));
    EXPECT_TRUE(holder.GetProjectCards("Brain").empty());
}

TEST_F(LegacyImportTest, MissingTablesGiveNoRowsAndNoDatabaseDoesNothing)
{
    {
        LegacyDatabaseImporter nothing;
        EXPECT_TRUE(nothing.Succeeded());
        EXPECT_EQ(nothing.GetImportedCount(), 0);
        EXPECT_TRUE(fs::exists(m_media / "one.png"));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_database.c_str(), &db), SQLITE_OK);
    Exec(db, "CREATE TABLE OstrelnoteBackend_card (id INTEGER, title TEXT, picture TEXT, "
             "description TEXT, c4, c5, c6, pose TEXT, c8, c9, key TEXT, c11, attachment "
             "INTEGER);" +
                 CardRow(1, "Lone", "one.png", "k9", 5));
    sqlite3_close(db);
    LegacyDatabaseImporter importer;
    ASSERT_TRUE(importer.Succeeded()) << importer.GetReason();
    CardManager cards;
    const ProjectCards stored = cards.GetProjectCards("");
    ASSERT_EQ(stored.count("k9"), 1u);
    // No attachment: the first renderer with nothing enabled.
    EXPECT_EQ(stored.at("k9").m_shaderSettings,
              "{\"ActiveRenderer\":\"\",\"Renders\":{\"\":{\"EnabledOptions\":[],\"Sliders\":"
              "{\"u_intensity_rgb\":\"\"}}}}");
    EXPECT_EQ(stored.at("k9").m_currentFrame, 0);
}

TEST(LegacyRenderSettings, OptionsAndSlidersAsTheOldDatabaseHeldThem)
{
    using LegacyDb::Slider;
    struct Case
    {
        std::string code;
        std::string options;
        std::vector<Slider> sliders;
        std::string expected;
    };
    const auto slider = [](const std::string& name, float value)
    {
        Slider s;
        s.name = name;
        s.value = value;
        return s;
    };
    const Case cases[] = {
        {"s",
         "Shading",
         {},
         "{\"ActiveRenderer\":\"Surface\",\"Renders\":{\"Surface\":{"
         "\"EnabledOptions\":[],\"Sliders\":{\"u_intensity_rgb\":\"\"}}}}"},
        {"c",
         "x,,A",
         {slider("intensityB", 0.25f)},
         "{\"ActiveRenderer\":\"Cinematic\",\"Renders\":{\"Cinematic\":{\"EnabledOptions\":"
         "[\"\",\"A\"],\"Sliders\":{\"u_intensity_rgb\":\"0.250000\"}}}}"},
        {"q",
         "",
         {slider("intensityR", 1.0f), slider("cut", -0.5f)},
         "{\"ActiveRenderer\":\"MultipurposeShader\",\"Renders\":{\"MultipurposeShader\":{"
         "\"EnabledOptions\":[],\"Sliders\":{\"u_cut\":-0.5,\"u_intensity_rgb\":\"1.000000\"}}}}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code + " " + c.options);
        LegacyDb::Attachment attachment;
        attachment.rendererName = LegacyDb::RendererName(c.code);
        attachment.options = c.options;
        EXPECT_EQ(LegacyDb::RenderSettings(attachment, c.sliders), c.expected);
    }
}

TEST(LegacyThumbnail, PicturesTooSmallOrNotPicturesGetNone)
{
    VeTest::TempDir dir;
    for (const auto& [width, height, expected] :
         std::vector<std::tuple<int, int, bool>>{{4, 4, true}, {3, 40, false}, {40, 3, false}})
    {
        WritePicture(dir / "p.png", width, height);
        std::ifstream in(dir / "p.png", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(!LegacyDb::Thumbnail(bytes).empty(), expected) << width << "x" << height;
    }
    EXPECT_TRUE(LegacyDb::Thumbnail("not a picture").empty());
    EXPECT_TRUE(LegacyDb::Thumbnail("").empty());
}
} // namespace
