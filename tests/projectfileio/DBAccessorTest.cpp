#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"
#include "projectfileio/DBWriteBatch.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using ProjectIO::DBAccessor;
using ProjectIO::DBIterator;

namespace
{
DBAccessor OpenFresh(const VeTest::TempDir& dir)
{
    std::string error;
    DBAccessor db = DBAccessor::Open(dir / "store_meta", true, &error);
    EXPECT_TRUE(db.IsOpen()) << error;
    return db;
}
} // namespace

TEST(ProjectIODBAccessor, DefaultAccessorHasNoStore)
{
    DBAccessor db;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.GetExperiment(), "default");
    std::string value = "unchanged";
    EXPECT_FALSE(db.GetRaw("a", value));
    EXPECT_EQ(value, "unchanged");
    EXPECT_FALSE(db.PutRaw("a", "b"));
    EXPECT_FALSE(db.Delete("a"));
    EXPECT_FALSE(db.DeletePrefix("a"));
    EXPECT_FALSE(db.Seek("").Valid());
    EXPECT_EQ(db.GetValue<int32_t>("x", 7), 7);
    EXPECT_EQ(db.ReadCurrentExperiment(), "default");
    EXPECT_TRUE(db.GetDirectories().empty());
}

TEST(ProjectIODBAccessor, OpenFailsForAMissingStoreUnlessCreated)
{
    VeTest::TempDir dir;
    std::string error;
    DBAccessor db = DBAccessor::Open(dir / "nothing", false, &error);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(error.empty());
}

TEST(ProjectIODBAccessor, NamedKeysCarryTheExperimentAndRawKeysDoNot)
{
    VeTest::TempDir dir;
    DBAccessor db = OpenFresh(dir);
    DBAccessor copy = db;
    ASSERT_TRUE(db.SetNamedValue<std::string>("dvid_server", "http://host"));
    EXPECT_EQ(copy.GetValue<std::string>("default::dvid_server", ""), "http://host");
    std::string raw;
    ASSERT_TRUE(db.GetRaw("default::dvid_server", raw));
    EXPECT_EQ(raw, std::string("\x0b\x00\x00\x00http://host", 15));

    copy.GetExperiment() = "exp2"; // copies share the experiment
    EXPECT_EQ(db.GetExperiment(), "exp2");
    ASSERT_TRUE(db.SetNamedValue<int32_t>("n", 5));
    EXPECT_EQ(db.GetValue<int32_t>("exp2::n", 0), 5);
    EXPECT_TRUE(db.Delete("n"));
    EXPECT_FALSE(db.Exists("exp2::n"));

    // PutRaw overwrites; GetRaw leaves the output alone when absent.
    ASSERT_TRUE(db.PutRaw("liveFilesPerImage", std::string("\x03\x00\x00\x00\xff", 5)));
    ASSERT_TRUE(db.PutRaw("liveFilesPerImage", std::string("\x02\x00\x00\x00\xff", 5)));
    db.GetExperiment() = "default";
    std::string value = "keep";
    EXPECT_FALSE(db.GetRaw("missing", value));
    EXPECT_EQ(value, "keep");
}

TEST(ProjectIODBAccessor, IntsAndVectorsOfTheHelpers)
{
    VeTest::TempDir dir;
    DBAccessor db = OpenFresh(dir);
    EXPECT_EQ(ReadDBInt(db, "mvdCount", 0), 0);
    ASSERT_TRUE(WriteDBInt(db, "mvdCount", -42));
    EXPECT_EQ(ReadDBInt(db, "mvdCount", 0), -42);
    // The first four bytes of a longer value; a shorter one gives the default.
    ASSERT_TRUE(db.PutRaw("default::long", std::string("\x07\x00\x00\x00junk", 8)));
    EXPECT_EQ(ReadDBInt(db, "long", 1), 7);
    ASSERT_TRUE(db.PutRaw("default::short", std::string("\x07\x00", 2)));
    EXPECT_EQ(ReadDBInt(db, "short", 1), 1);

    EXPECT_EQ(ReadDBVec3(db, "voxelSize", glm::vec3(1)), glm::vec3(1));
    ASSERT_TRUE(WriteDBVec3(db, "voxelSize", glm::vec3(0.5f, 0.25f, 2.0f)));
    EXPECT_EQ(ReadDBVec3(db, "voxelSize", glm::vec3(1)), glm::vec3(0.5f, 0.25f, 2.0f));
    std::string raw;
    ASSERT_TRUE(db.GetRaw("voxelSize", raw));
    EXPECT_EQ(raw.size(), 12u);
}

TEST(ProjectIODBAccessor, TypedValuesRoundTripAndDamagedOnesGiveTheDefault)
{
    VeTest::TempDir dir;
    DBAccessor db = OpenFresh(dir);
    const std::vector<int> ints = {1, -2, 3};
    const glm::mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const std::vector<glm::vec4> planes = {glm::vec4(1, 2, 3, 4), glm::vec4(5, 6, 7, 8)};
    const std::vector<std::string> tags = {"a", "", "long tag"};
    ASSERT_TRUE(db.SetValue("k::ints", ints));
    ASSERT_TRUE(db.SetValue("k::mat", m));
    ASSERT_TRUE(db.SetValue("k::planes", planes));
    ASSERT_TRUE(db.SetValue("k::tags", tags));
    ASSERT_TRUE(db.SetValue<uint64_t>("k::u64", 0x1122334455667788ull));
    ASSERT_TRUE(db.SetValue("k::flag", true));
    ASSERT_TRUE(db.SetValue("k::f", 2.5f));
    ASSERT_TRUE(db.SetValue("k::pair", std::pair<int32_t, int32_t>(3, 4)));
    EXPECT_EQ(db.GetValue<std::vector<int>>("k::ints", {}), ints);
    EXPECT_EQ(db.GetValue<glm::mat4>("k::mat", glm::mat4(0)), m);
    EXPECT_EQ(db.GetValue<std::vector<glm::vec4>>("k::planes", {}), planes);
    EXPECT_EQ(db.GetValue<std::vector<std::string>>("k::tags", {}), tags);
    EXPECT_EQ(db.GetValue<uint64_t>("k::u64", 0), 0x1122334455667788ull);
    EXPECT_TRUE(db.GetValue<bool>("k::flag", false));
    EXPECT_EQ(db.GetValue<float>("k::f", 0), 2.5f);
    EXPECT_EQ((db.GetValue<std::pair<int32_t, int32_t>>("k::pair", {})), std::make_pair(3, 4));
    std::string raw;
    ASSERT_TRUE(db.GetRaw("k::mat", raw));
    ASSERT_EQ(raw.size(), 64u);
    float first[2];
    std::memcpy(first, raw.data(), 8);
    EXPECT_EQ(first[0], 1.0f);
    EXPECT_EQ(first[1], 2.0f);

    VeTest::LogCapture log;
    const std::string damaged[] = {
        std::string("\xff\xff\xff\x7f", 4), // string length far beyond the value
        std::string("\xff\xff\xff\xff", 4), // negative length
        std::string("\x05\x00", 2),         // short length
    };
    for (const std::string& bytes : damaged)
    {
        ASSERT_TRUE(db.PutRaw("k::bad", bytes));
        EXPECT_EQ(db.GetValue<std::string>("k::bad", "fallback"), "fallback");
        EXPECT_EQ(db.GetValue<std::vector<int>>("k::bad", {9}), std::vector<int>{9});
        EXPECT_EQ(db.GetValue<glm::mat4>("k::bad", glm::mat4(2)), glm::mat4(2));
    }
    EXPECT_TRUE(log.Contains("could not be read"));
}

TEST(ProjectIODBAccessor, PrefixesIterateInByteOrderAndDeleteInOneBatch)
{
    VeTest::TempDir dir;
    DBAccessor db = OpenFresh(dir);
    ASSERT_TRUE(db.SetValue<std::string>("default::pdb::b", "B"));
    ASSERT_TRUE(db.SetValue<std::string>("default::pdb::a", "A"));
    ASSERT_TRUE(db.PutRaw("default::pdb::c", "")); // empty values are skipped
    ASSERT_TRUE(db.SetValue<std::string>("default::pdb::\xff", "Z"));
    ASSERT_TRUE(db.SetValue<std::string>("default::pdc", "not under the prefix"));
    ASSERT_TRUE(db.SetValue<std::string>("exp2::pdb::a", "other experiment"));

    const auto values = db.GetDirectoryValues<std::string>("default::pdb::");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], std::make_pair(std::string("default::pdb::a"), std::string("A")));
    EXPECT_EQ(values[1].second, "B");
    EXPECT_EQ(values[2].second, "Z");

    std::vector<std::pair<std::string, std::string>> out = {{"stale", "x"}};
    db.GetDirectoryValues("default::pdb::", out);
    EXPECT_EQ(out, values);

    std::vector<std::string> keys;
    for (DBIterator it = db.Seek("default::pdb::"); it.Valid(); it.Next())
    {
        keys.push_back(it.GetKey());
        Qe::FileHandle file = it.GetValueAsFile();
        if (!it.IsValueEmpty())
        {
            EXPECT_TRUE(file.Valid());
            EXPECT_EQ(file.Tell(), 0u);
        }
    }
    EXPECT_EQ(keys.size(), 4u);

    ASSERT_TRUE(db.DeletePrefix("pdb::"));
    EXPECT_TRUE(db.GetDirectoryValues<std::string>("default::pdb::").empty());
    EXPECT_TRUE(db.Exists("default::pdc"));
    EXPECT_TRUE(db.Exists("exp2::pdb::a"));
}

TEST(ProjectIODBAccessor, ABatchReplacesThePrefixesItNamesWhateverOrderItPutsKeysIn)
{
    VeTest::TempDir dir;
    DBAccessor db = OpenFresh(dir);
    for (const char* key : {"default::s::1", "default::s::2", "default::s::20", "default::s::3",
                            "default::t::2", "default::u::1", "exp2::s::1"})
        ASSERT_TRUE(db.PutRaw(key, "old"));
    // Former keys written again, keys only a prefix of a former one ("2" of "20"), new
    // keys, a deletion of a put key and keys out of byte order.
    ProjectIO::DBWriteBatch batch;
    batch.Put("default::t::9", "new");
    batch.Put("default::s::3", "new");
    batch.Put("default::s::2", "new");
    batch.Put("default::s::10", "new");
    batch.Put("default::u::1", "new");
    batch.Delete("default::u::1");
    ASSERT_TRUE(db.Write(batch, {"t::", "s::", "u::"}));

    std::vector<std::pair<std::string, std::string>> stored;
    for (DBIterator it = db.Seek(""); it.Valid(); it.Next())
    {
        std::string value;
        ASSERT_TRUE(db.GetRaw(it.GetKey(), value));
        stored.emplace_back(it.GetKey(), value);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {{"default::s::10", "new"},
                                                                       {"default::s::2", "new"},
                                                                       {"default::s::3", "new"},
                                                                       {"default::t::9", "new"},
                                                                       {"exp2::s::1", "old"}};
    EXPECT_EQ(stored, expected);
}

TEST(ProjectIODBAccessor, APrefixIsReplacedTheSameWhetherItsRecordsAreMadeOnOneThreadOrMany)
{
    // Enough records for several pieces made on workers: former keys written again and
    // left out, a deletion outside the prefix and one of a key the write puts again.
    constexpr size_t kRecords = 140000;
    const auto replace = [&](bool concurrent)
    {
        VeTest::TempDir dir;
        DBAccessor db = OpenFresh(dir);
        for (const char* key :
             {"default::s::1", "default::s::139999", "default::s::140000", "default::s::x",
              "default::sx", "default::v", "default::w", "exp2::s::1"})
            EXPECT_TRUE(db.PutRaw(key, "old"));
        const auto record = [](size_t i, std::string& key, std::string& value)
        {
            key = i + 1 == kRecords ? "default::w" : "default::s::" + std::to_string(i);
            value = "new " + std::to_string(i);
        };
        EXPECT_TRUE(
            db.ReplacePrefix("s::", kRecords, record, {"default::v", "default::w"}, concurrent));
        std::vector<std::pair<std::string, std::string>> stored;
        EXPECT_TRUE(db.ForEach(
            [&](const std::string& key, const std::string& value)
            {
                stored.emplace_back(key, value);
                return true;
            }));
        return stored;
    };
    const std::vector<std::pair<std::string, std::string>> one = replace(false);
    ASSERT_EQ(one.size(), kRecords + 2);
    const auto has = [&](const std::string& key, const std::string& value)
    { return std::count(one.begin(), one.end(), std::make_pair(key, value)) == 1; };
    EXPECT_TRUE(has("default::s::1", "new 1"));
    EXPECT_TRUE(has("default::s::139998", "new 139998"));
    EXPECT_TRUE(has("default::sx", "old"));
    EXPECT_TRUE(has("default::w", "new 139999"));
    EXPECT_TRUE(has("exp2::s::1", "old"));
    for (const auto& [key, value] : one)
        EXPECT_TRUE(key != "default::s::139999" && key != "default::s::140000" &&
                    key != "default::s::x" && key != "default::v")
            << key;
    EXPECT_EQ(replace(true), one);
}

TEST(ProjectIODBAccessor, AConcurrentReplacementWhoseRecordThrowsChangesNothing)
{
    // The records of a large replacement are made in many pieces on workers: a throw in any
    // of them, early, in the middle, in the last record or at the first record made, must
    // refuse the whole write and leave the former records as they were.
    constexpr size_t kRecords = 200000;
    for (const size_t thrower : {size_t(0), size_t(5), kRecords / 2, kRecords - 1})
    {
        VeTest::TempDir dir;
        DBAccessor db = OpenFresh(dir);
        ASSERT_TRUE(db.PutRaw("default::s::1", "old"));
        ASSERT_TRUE(db.PutRaw("default::s::x", "old"));
        ASSERT_TRUE(db.PutRaw("default::v", "old"));
        std::atomic<size_t> made{0};
        const auto record = [&](size_t i, std::string& key, std::string& value)
        {
            ++made;
            if (i == thrower)
                throw std::runtime_error("no record");
            key = "default::s::" + std::to_string(i);
            value = "new";
        };
        EXPECT_FALSE(db.ReplacePrefix("s::", kRecords, record, {"default::v"}, true)) << thrower;
        EXPECT_GT(made.load(), 0u);
        std::vector<std::pair<std::string, std::string>> stored;
        EXPECT_TRUE(db.ForEach(
            [&](const std::string& key, const std::string& value)
            {
                stored.emplace_back(key, value);
                return true;
            }));
        const std::vector<std::pair<std::string, std::string>> former = {
            {"default::s::1", "old"}, {"default::s::x", "old"}, {"default::v", "old"}};
        EXPECT_EQ(stored, former) << thrower;
    }
}

TEST(ProjectIODBAccessor, ExperimentsAndTheRecordedCurrentOne)
{
    VeTest::TempDir dir;
    DBAccessor db = OpenFresh(dir);
    EXPECT_EQ(db.ReadCurrentExperiment(), "default");
    ASSERT_TRUE(db.SetValue<std::string>("::dirs::default", "default"));
    ASSERT_TRUE(db.SetValue<std::string>("::dirs::b-exp", "b-exp"));
    ASSERT_TRUE(db.SetValue<std::string>("currentExp", "b-exp"));
    EXPECT_EQ(db.GetDirectories(), (std::vector<std::string>{"b-exp", "default"}));
    EXPECT_TRUE(db.HasDirectory("default"));
    EXPECT_FALSE(db.HasDirectory("nope"));
    EXPECT_EQ(db.ReadCurrentExperiment(), "b-exp");
}

TEST(ProjectIODBAccessor, OverlongFormedKeysAreRefusedNotCut)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    DBAccessor db = OpenFresh(dir);
    const std::string name(1014, 'n'); // "default::" + 1014 = 1023 bytes: fits
    ASSERT_TRUE(db.SetNamedValue<int32_t>(name, 1));
    const std::string longer(1015, 'n');
    EXPECT_FALSE(db.SetNamedValue<int32_t>(longer, 2));
    EXPECT_EQ(db.GetNamedValue<int32_t>(longer, 0), 0);
    EXPECT_EQ(db.GetNamedValue<int32_t>(name, 0), 1);
    EXPECT_FALSE(WriteDBInt(db, longer.c_str(), 3));
    EXPECT_TRUE(log.Contains("too long"));
}

TEST(ProjectIODBAccessor, StoreSurvivesReopenAndIteratorsKeepItAlive)
{
    VeTest::TempDir dir;
    {
        DBAccessor db = OpenFresh(dir);
        ASSERT_TRUE(db.PutRaw("a", "1"));
        DBIterator it = db.Seek("a");
        db.Close();
        EXPECT_FALSE(db.IsOpen());
        ASSERT_TRUE(it.Valid());
        EXPECT_EQ(it.GetValue(), "1");
    }
    DBAccessor again = DBAccessor::Open(dir / "store_meta", false);
    ASSERT_TRUE(again.IsOpen());
    std::string v;
    EXPECT_TRUE(again.GetRaw("a", v));
    EXPECT_EQ(v, "1");
    EXPECT_EQ(again.GetFolder(), dir / "store_meta");
}

TEST(ProjectIODBAccessor, ConcurrentWritersReadersAndIterators)
{
    VeTest::TempDir dir;
    DBAccessor db = OpenFresh(dir);
    constexpr int kThreads = 8;
    constexpr int kKeys = 300;
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [db, t, &failed]() mutable
            {
                for (int i = 0; i < kKeys; ++i)
                {
                    const std::string key =
                        "default::t" + std::to_string(t) + "::" + std::to_string(i);
                    if (!db.SetValue<int32_t>(key, i) || db.GetValue<int32_t>(key, -1) != i)
                    {
                        failed = true;
                    }
                    if (i % 50 == 0)
                    {
                        int n = 0;
                        for (DBIterator it = db.Seek("default::"); it.Valid(); it.Next())
                        {
                            ++n;
                        }
                        if (n < i)
                        {
                            failed = true;
                        }
                    }
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_FALSE(failed);
    EXPECT_EQ(db.GetDirectoryValues<int32_t>("default::").size(), size_t(kThreads * kKeys));
    EXPECT_GE(db.GetChangeCount(), uint64_t(kThreads * kKeys));
}
