// The card store, the background save and card files, against the store read back with
// LevelDB directly and the pictures decoded with the PNG reader.
#include "studio/CardManager.h"

#include "foundation/voxels/readers/png/PNGReader.h"
#include "generated/support/CSharpCallback.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qeutils/Base64.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>
#include <leveldb/db.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace
{
class CountingCallback : public CSharpCallback
{
public:
    void PerformVoidCallback() override { ++calls; }
    int calls = 0;
};

std::string Bytes(const CardRecord& card)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    WriteCardRecord(file, card);
    return std::string(file.GetPointerConst(), file.GetSize());
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CardRecord Titled(const std::string& project, const std::string& title)
{
    CardRecord card;
    card.m_projectName = project;
    card.m_title = title;
    card.m_hasPose = true;
    card.m_user_position = {1.0f, 2.0f, 3.0f};
    return card;
}

// Every key and value of a closed store.
std::map<std::string, std::string> ReadStore(const fs::path& folder)
{
    leveldb::DB* raw = nullptr;
    leveldb::Options options;
    EXPECT_TRUE(leveldb::DB::Open(options, folder.string(), &raw).ok());
    std::unique_ptr<leveldb::DB> db(raw);
    std::map<std::string, std::string> entries;
    if (!db)
        return entries;
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next())
        entries[it->key().ToString()] = it->value().ToString();
    return entries;
}

void WriteStore(const fs::path& folder, const std::map<std::string, std::string>& entries)
{
    leveldb::DB* raw = nullptr;
    leveldb::Options options;
    options.create_if_missing = true;
    ASSERT_TRUE(leveldb::DB::Open(options, folder.string(), &raw).ok());
    std::unique_ptr<leveldb::DB> db(raw);
    for (const auto& [key, value] : entries)
        ASSERT_TRUE(db->Put(leveldb::WriteOptions(), key, value).ok());
}

Raster Picture(int w, int h)
{
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(w, h, 1));
    for (uint64_t i = 0; i < picture.GetDataSize(); ++i)
        picture.GetData()[i] = uint8_t(i * 7);
    return picture;
}

glm::ivec2 DecodedSize(const std::string& base64, const fs::path& scratch)
{
    const std::string png = Base64Decode(base64);
    std::ofstream(scratch, std::ios::binary) << png;
    PNGReader reader;
    reader.OpenFiles({scratch.string()});
    return glm::ivec2(reader.GetSize());
}

void FinishBackgroundWork()
{
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
}

struct Home
{
    VeTest::TempDir dir;
    VeTest::ScopedEnv home{"HOME", dir.Path().c_str()};
    VeTest::ScopedEnv state{"XDG_STATE_HOME", (dir.Path() / "state").c_str()};
    VeTest::ScopedEnv pictures{"XDG_PICTURES_DIR", (dir.Path() / "Pictures").c_str()};
};
} // namespace

TEST(CardManager, ListsExactlyTheCardsOfOneProject)
{
    VeTest::TempDir dir;
    const fs::path store = dir / "cards";
    const CardRecord one = Titled("abc", "one"), two = Titled("abc", "two");
    // Names that begin with the asked one sort around its keys; a damaged value is left
    // out with its reason.
    WriteStore(store, {{"abc d::00000000000000000000000000000001", Bytes(Titled("abc d", "x"))},
                       {"abc::00000000000000000000000000000002", Bytes(one)},
                       {"abc::00000000000000000000000000000003", Bytes(two)},
                       {"abc::00000000000000000000000000000004", std::string("\x01\x02", 2)},
                       {"abcd::00000000000000000000000000000005", Bytes(Titled("abcd", "y"))},
                       {"a:b::00000000000000000000000000000006", Bytes(Titled("a:b", "z"))}});
    VeTest::LogCapture log;
    CardManager cards(nullptr, store);
    ASSERT_TRUE(cards.IsStoreOpen()) << cards.GetStoreError();

    const ProjectCards listed = cards.GetProjectCards("abc");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.at("00000000000000000000000000000002"), one);
    EXPECT_EQ(listed.at("00000000000000000000000000000003"), two);
    EXPECT_TRUE(log.Contains("00000000000000000000000000000004")) << log.Text();
    EXPECT_EQ(cards.GetProjectCards("abc d").size(), 1u);
    EXPECT_EQ(cards.GetProjectCards("abcd").size(), 1u);
    EXPECT_TRUE(cards.GetProjectCards("ab").empty());
    // A name with ':' lists nothing, though its card still reads by id.
    EXPECT_TRUE(cards.GetProjectCards("a:b").empty());
    EXPECT_EQ(cards.GetCard("a:b", "00000000000000000000000000000006").m_title, "z");

    const CardRecord unknown = cards.GetCard("abc", "ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(unknown.m_currentFrame, -1);
    EXPECT_FALSE(unknown.m_hasPose);
    EXPECT_EQ(cards.GetCard("abc", "00000000000000000000000000000004"), CardRecord());

    EXPECT_TRUE(cards.DeleteCard("abc", "ffffffffffffffffffffffffffffffff"));
    EXPECT_TRUE(cards.DeleteCard("abc", "00000000000000000000000000000002"));
    EXPECT_EQ(cards.GetProjectCards("abc").size(), 1u);
    EXPECT_TRUE(cards.SaveCardToDB("abc", "00000000000000000000000000000003", one));
    EXPECT_EQ(cards.GetProjectCards("abc").at("00000000000000000000000000000003"), one);
}

// The listing rule taken word for word over every key in order: from the first key not
// below the name, split each key at every ':'; a first token equal to the name lists the
// value under the last token; another first token ends the listing once a card is listed,
// and is stepped over while none is and it begins with the name.
std::map<std::string, std::string> ListedByTheRule(const std::map<std::string, std::string>& store,
                                                   const std::string& name)
{
    std::map<std::string, std::string> listed;
    for (auto it = store.lower_bound(name); it != store.end(); ++it)
    {
        const std::string& key = it->first;
        const std::string first = key.substr(0, key.find(':'));
        const std::string last =
            key.substr(key.rfind(':') == std::string::npos ? 0 : key.rfind(':') + 1);
        if (first == name)
        {
            CardRecord card;
            Qe::FileHandle file(std::make_unique<MemoryFileNoCopy>(
                                    const_cast<char*>(it->second.data()), it->second.size()),
                                "");
            try
            {
                ReadCardRecord(file, card);
                listed[last] = card.m_title;
            }
            catch (const std::exception&)
            {
            }
        }
        else if (listed.empty() && first.starts_with(name))
            continue;
        else
            break;
    }
    return listed;
}

// Names that extend another by a byte below ':', above it, or by ':' itself; a key that
// is a bare name; keys with more separators; damaged values where they change where the
// listing stops.
TEST(CardManager, ListingAgreesWithTheKeyRuleAroundNeighbouringNames)
{
    VeTest::TempDir dir;
    const std::string damaged("\x01\x02", 2);
    const std::map<std::string, std::string> store = {
        {"abc", Bytes(Titled("abc", "bare"))},
        {"abc!::1", Bytes(Titled("abc!", "bang"))},
        {"abc0::2", Bytes(Titled("abc0", "zero"))},
        {"abc:::3", Bytes(Titled("abc", "three separators"))},
        {"abc:x::4", Bytes(Titled("abc", "inner token"))},
        {"abc::5", Bytes(Titled("abc", "five"))},
        {"abc::6", damaged},
        {"abc;::7", Bytes(Titled("abc;", "semicolon"))},
        {"abcd::8", Bytes(Titled("abcd", "d"))},
        {"ab::9", Bytes(Titled("ab", "ab"))},
        {"p", damaged},
        {"p 1::a", Bytes(Titled("p 1", "one"))},
        {"p 10::b", Bytes(Titled("p 10", "ten"))},
        {"p::c", Bytes(Titled("p", "p"))},
        {"q", Bytes(Titled("q", "bare q"))},
        {"q0::d", Bytes(Titled("q0", "q zero"))},
        {"q::e", Bytes(Titled("q", "after q0"))},
        {"r::f", damaged},
        {"r;::g", Bytes(Titled("r;", "after a damaged r"))},
        {":lead::h", Bytes(Titled("", "empty name"))},
    };
    WriteStore(dir / "cards", store);
    VeTest::LogCapture log;
    CardManager cards(nullptr, dir / "cards");
    ASSERT_TRUE(cards.IsStoreOpen()) << cards.GetStoreError();
    for (const std::string name : {"abc", "abc!", "abc0", "abc;", "abcd", "ab", "a", "p", "p 1",
                                   "p 10", "q", "q0", "r", "r;", "", "a:b", "abc:", "zzz"})
    {
        std::map<std::string, std::string> got;
        for (const auto& [id, card] : cards.GetProjectCards(name))
            got[id] = card.m_title;
        EXPECT_EQ(got, ListedByTheRule(store, name)) << "name \"" << name << "\"";
    }
    // Spot checks of the rule itself: the bare key's card stops the listing at "abc!";
    // a damaged bare key does not, and "p 10" is never taken for "p 1".
    EXPECT_EQ(ListedByTheRule(store, "abc"), (std::map<std::string, std::string>{{"abc", "bare"}}));
    EXPECT_EQ(ListedByTheRule(store, "p"), (std::map<std::string, std::string>{{"c", "p"}}));
    EXPECT_EQ(ListedByTheRule(store, "p 1"), (std::map<std::string, std::string>{{"a", "one"}}));
    EXPECT_EQ(ListedByTheRule(store, "q"), (std::map<std::string, std::string>{{"q", "bare q"}}));
}

TEST(CardManager, SavesInTheBackgroundUnderNewIdsWithPictureAndThumbnail)
{
    Home home;
    const fs::path store = Qe::FileSystem::GetAbsolutePath("cards", Qe::Location::LocalAppData);
    CountingCallback saved;
    std::string firstPath, tinyPath;
    {
        CardManager cards;
        ASSERT_TRUE(cards.IsStoreOpen()) << cards.GetStoreError();
        cards.SetCardSavedCallback(&saved);
        const CardRecord view = Titled("brain", "view");
        firstPath = cards.SaveCard(view, Picture(100, 60));
        cards.SaveCard(view, Picture(100, 60));
        tinyPath = cards.SaveCard(Titled("tiny", "small"), Picture(5, 3));
        cards.SaveCard(Titled("empty", "none"), Raster());
        // The callback comes on the main thread, after the work.
        EXPECT_EQ(saved.calls, 0);
        FinishBackgroundWork();
        EXPECT_EQ(saved.calls, 4);
        FinishBackgroundWork();
        EXPECT_EQ(saved.calls, 4) << "once per save";
    }
    EXPECT_EQ(firstPath.rfind("brain/", 0), 0u) << firstPath;
    EXPECT_TRUE(
        fs::is_regular_file(Qe::FileSystem::GetAbsolutePath(firstPath, Qe::Location::UserPictures)))
        << firstPath;

    const std::map<std::string, std::string> entries = ReadStore(store);
    ASSERT_EQ(entries.size(), 4u);
    // "<project>::" and a version 4 UUID's 32 hexadecimal digits.
    const std::regex key("(brain|tiny|empty)::[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
    int brains = 0;
    for (const auto& [k, value] : entries)
    {
        EXPECT_TRUE(std::regex_match(k, key)) << k;
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        file.Write(value.data(), value.size());
        file.Seek(0);
        CardRecord card;
        ReadCardRecord(file, card);
        if (card.m_projectName == "brain")
        {
            ++brains;
            EXPECT_EQ(DecodedSize(card.m_imageDataThumbnail, home.dir / "t.png"),
                      glm::ivec2(12, 7));
            EXPECT_EQ(DecodedSize(card.m_imageDataFull, home.dir / "f.png"), glm::ivec2(100, 60));
            EXPECT_TRUE(card.m_imageFilename.empty()) << "the path is the caller's";
        }
        else if (card.m_projectName == "tiny")
            EXPECT_EQ(DecodedSize(card.m_imageDataThumbnail, home.dir / "s.png"), glm::ivec2(1, 1));
        else
            EXPECT_TRUE(card.m_imageDataFull.empty() && card.m_imageDataThumbnail.empty());
    }
    EXPECT_EQ(brains, 2) << "two saves of one view are two cards";
}

TEST(CardManager, PicturePathsStayInsideThePicturesFolder)
{
    struct Case
    {
        std::string name, path;
    };
    for (const Case& c : {Case{"brain", "brain/T.png"}, Case{"../x", "___x/T.png"},
                          Case{"a/../../b", "a_______b/T.png"}, Case{"c:\\evil", "c__evil/T.png"},
                          Case{"tab\tnew\nline", "tab_new_line/T.png"}, Case{"..", "__/T.png"},
                          Case{".", "_/T.png"}, Case{"", "T.png"}})
    {
        const std::string path = CardManager::PicturePath(c.name, "T");
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_EQ(fs::path(path).lexically_normal().string().rfind("..", 0), std::string::npos);
    }
    EXPECT_EQ(CardManager::ThumbnailSize({100, 60}), glm::ivec2(12, 7));
    EXPECT_EQ(CardManager::ThumbnailSize({5, 3}), glm::ivec2(1, 1));
    EXPECT_EQ(CardManager::ThumbnailSize({0, 0}), glm::ivec2(1, 1));
}

TEST(CardManager, CardFilesRoundTripByteForByte)
{
    VeTest::TempDir dir;
    CardRecord card = Titled("brain", "file");
    card.m_has_2 = true;
    card.m_projectName_2 = "heart";
    card.m_imageDataFull = std::string(5000, 'Q');
    const fs::path path = dir / "view.vex";
    ASSERT_TRUE(CardManager::SaveCardToFile(card, path));
    EXPECT_EQ(ReadAll(path), Bytes(card));
    EXPECT_EQ(CardManager::GetSupplementalCard(path), card);

    EXPECT_FALSE(CardManager::SaveCardToFile(card, dir / "missing" / "view.vex"));
    EXPECT_EQ(CardManager::GetSupplementalCard(dir / "missing.vex"), CardRecord());
    std::ofstream(dir / "short.vex", std::ios::binary) << std::string(20, '\x7f');
    VeTest::LogCapture log;
    EXPECT_EQ(CardManager::GetSupplementalCard(dir / "short.vex"), CardRecord());
    EXPECT_TRUE(log.Contains("short.vex")) << log.Text();
}

TEST(CardManager, AStoreThatDoesNotOpenIsLeftAsItIs)
{
    VeTest::TempDir dir;
    const fs::path store = dir / "cards";
    WriteStore(store, {{"abc::00000000000000000000000000000001", Bytes(Titled("abc", "kept"))}});
    // Damage the store's manifest pointer: LevelDB refuses to open it.
    std::ofstream(store / "CURRENT", std::ios::binary) << "MANIFEST-999999\n";
    // The store's files; LevelDB's own diagnostic log ("LOG", "LOG.old") is not the store.
    auto files = [&]
    {
        std::map<fs::path, std::string> contents;
        for (const fs::directory_entry& e : fs::directory_iterator(store))
            if (e.path().filename().string().rfind("LOG", 0) != 0)
                contents[e.path()] = ReadAll(e.path());
        return contents;
    };
    const std::map<fs::path, std::string> before = files();

    VeTest::LogCapture log;
    CountingCallback saved;
    {
        CardManager cards(nullptr, store);
        EXPECT_FALSE(cards.IsStoreOpen());
        EXPECT_FALSE(cards.GetStoreError().empty());
        EXPECT_TRUE(log.Contains(cards.GetStoreError())) << log.Text();
        EXPECT_TRUE(cards.GetProjectCards("abc").empty());
        EXPECT_EQ(cards.GetCard("abc", "00000000000000000000000000000001"), CardRecord());
        EXPECT_FALSE(cards.DeleteCard("abc", "00000000000000000000000000000001"));
        EXPECT_FALSE(cards.SaveCardToDB("abc", "00000000000000000000000000000002", CardRecord()));
        cards.SetCardSavedCallback(&saved);
        cards.SaveCard(Titled("abc", "lost"), Raster());
        FinishBackgroundWork();
        EXPECT_EQ(saved.calls, 1) << "the callback follows a failed save too";
    }
    EXPECT_EQ(files(), before) << "nothing repaired or overwritten";
}

TEST(CardManager, ASaveFinishingAfterItsManagerCallsNothing)
{
    VeTest::TempDir dir;
    CountingCallback saved;
    {
        CardManager cards(nullptr, dir / "cards");
        cards.SetCardSavedCallback(&saved);
        cards.SaveCard(Titled("abc", "late"), Picture(16, 16));
        TaskManager::GetInstance().WaitForAll();
    }
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_EQ(saved.calls, 0);
    // The store still took the card.
    EXPECT_EQ(ReadStore(dir / "cards").size(), 1u);
}
