#include "ProjectTestUtil.h"
#include "projectfileio/detail/MetadataStore.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
std::filesystem::path MakeProject(const VeTest::TempDir& dir, const std::string& name)
{
    Convert(dir.Path(), name, Raster::R8, glm::ivec3(4), 1, 0);
    return dir / name / (name + ".veg");
}

void Set(const std::filesystem::path& path, const std::string& key, const std::string& value)
{
    Project project = OpenProject(path);
    ASSERT_EQ(project.GetStatus(), PS_OPEN);
    ASSERT_TRUE(project.GetDBAccessor().SetValue(key, value));
}

std::string Get(const std::filesystem::path& path, const std::string& key)
{
    Project project = OpenProject(path);
    EXPECT_EQ(project.GetStatus(), PS_OPEN);
    return project.GetDBAccessor().GetValue<std::string>(key, "<absent>");
}

std::filesystem::path Sibling(const std::filesystem::path& path, const char* extension)
{
    return std::filesystem::path(path).replace_extension(extension);
}
} // namespace

TEST(ProjectIOMetadata, ArchiveIsWrittenAtCloseAndHoldsEveryRecord)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = MakeProject(dir, "m");
    Set(path, "default::note", "first");
    const std::filesystem::path vem = Sibling(path, ".vem");
    ASSERT_TRUE(std::filesystem::exists(vem));
    std::vector<std::pair<std::string, std::string>> records;
    ASSERT_TRUE(MetadataStore::ParseArchive(vem, records));
    std::map<std::string, std::string> byKey(records.begin(), records.end());
    EXPECT_TRUE(byKey.count("::dirs::default"));
    EXPECT_TRUE(byKey.count("creationTimestamp"));
    EXPECT_EQ(byKey["default::note"], DBAccessor::Encode(std::string("first")));
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end()));
    // The archive is a ZIP file with one entry.
    const std::vector<uint8_t> bytes = ReadAll(vem);
    EXPECT_EQ(std::memcmp(bytes.data(), "PK\x03\x04", 4), 0);

    // Opening and closing without a change leaves archive and backup alone.
    const auto written = std::filesystem::last_write_time(vem);
    const std::vector<uint8_t> before = ReadAll(vem);
    {
        Project project = OpenProject(path);
        project.GetVoxelSize();
    }
    EXPECT_EQ(ReadAll(vem), before);
    EXPECT_EQ(std::filesystem::last_write_time(vem), written);
}

TEST(ProjectIOMetadata, ContainerAndArchiveAloneCarryTheMetadata)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = MakeProject(dir, "trip");
    {
        Project project = OpenProject(path);
        project.SetVoxelSize(0.5f, 0.5f, 2.0f);
    }
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::copy_file(path, dir / "elsewhere" / "trip.veg");
    std::filesystem::copy_file(Sibling(path, ".vem"), dir / "elsewhere" / "trip.vem");
    Project copy = OpenProject(dir / "elsewhere" / "trip.veg");
    ASSERT_EQ(copy.GetStatus(), PS_OPEN);
    EXPECT_EQ(copy.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "elsewhere" / "trip_meta"));
}

TEST(ProjectIOMetadata, DamagedArchiveFallsBackToTheBackup)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const std::filesystem::path path = MakeProject(dir, "b");
    Set(path, "k", "one"); // archive: one
    Set(path, "k", "two"); // archive: two, backup: one
    const std::filesystem::path vem = Sibling(path, ".vem");
    const std::filesystem::path bak = Sibling(path, ".bak");
    const std::filesystem::path store = dir / "b" / "b_meta";
    ASSERT_TRUE(std::filesystem::exists(bak));
    EXPECT_EQ(Get(path, "k"), "two");
    const std::vector<uint8_t> good = ReadAll(vem);
    const std::vector<uint8_t> backup = ReadAll(bak);
    for (size_t cut = 0; cut < good.size(); cut += 23)
    {
        std::filesystem::remove_all(store);
        WriteAll(vem, std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        EXPECT_EQ(Get(path, "k"), "one") << cut;
        // The next save writes a good archive again; the damaged one is not kept.
        EXPECT_EQ(ReadAll(bak), backup);
        std::vector<std::pair<std::string, std::string>> records;
        EXPECT_TRUE(MetadataStore::ParseArchive(vem, records));
        WriteAll(bak, backup);
    }
    for (size_t at = 0; at < good.size(); at += 19)
    {
        std::filesystem::remove_all(store);
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0x20;
        WriteAll(vem, bytes);
        const std::string value = Get(path, "k");
        EXPECT_TRUE(value == "two" || value == "one") << at << " " << value;
        WriteAll(vem, good);
        WriteAll(bak, backup);
    }
    // Neither readable: the project still opens, with an empty store.
    std::filesystem::remove_all(store);
    WriteAll(vem, {1, 2, 3});
    WriteAll(bak, {4, 5, 6});
    EXPECT_EQ(Get(path, "k"), "<absent>");
    EXPECT_TRUE(log.Contains("could not be read"));
}

TEST(ProjectIOMetadata, ArchiveChangedElsewhereReplacesTheStore)
{
    VeTest::TempDir dir;
    const std::filesystem::path a = MakeProject(dir, "a");
    const std::filesystem::path b = MakeProject(dir, "b");
    Set(a, "k", "from a");
    Set(b, "k", "from b");
    // A synchronised archive arrives for project a.
    std::filesystem::copy_file(Sibling(b, ".vem"), Sibling(a, ".vem"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Get(a, "k"), "from b");
    // A leftover temporary archive is never read.
    WriteAll(Sibling(a, ".vem.tmp"), {9, 9, 9});
    Set(a, "k", "again");
    EXPECT_EQ(Get(a, "k"), "again");
}

TEST(ProjectIOMetadata, DamagedStoreIsRebuiltFromTheArchive)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const std::filesystem::path path = MakeProject(dir, "s");
    Set(path, "k", "kept");
    const std::filesystem::path store = dir / "s" / "s_meta";
    for (const auto& entry : std::filesystem::directory_iterator(store))
    {
        if (entry.path().filename() != "vem.stamp")
        {
            WriteAll(entry.path(), {0xde, 0xad});
        }
    }
    EXPECT_EQ(Get(path, "k"), "kept");
}

// A project on read-only media keeps its metadata, whether its store folder is there or
// only its archive: the store is read from a private copy, edits last until it closes.
TEST(ProjectIOMetadata, OnReadOnlyMediaTheMetadataIsReadFromAPrivateCopy)
{
    for (const bool withStore : {true, false})
    {
        VeTest::TempDir dir;
        const std::filesystem::path path = MakeProject(dir, "ro");
        {
            Project project = OpenProject(path);
            project.SetVoxelSize(0.5f, 0.5f, 2.0f);
        }
        if (!withStore)
        {
            std::filesystem::remove_all(dir / "ro" / "ro_meta");
        }
        const std::vector<uint8_t> archive = ReadAll(Sibling(path, ".vem"));
        const bool ran = InReadOnlyFolder(
            path.parent_path(),
            [&]
            {
                VeTest::LogCapture log;
                bool ok = true;
                {
                    Project project = OpenProject(path);
                    ok = ok && project.GetStatus() == PS_OPEN;
                    ok = ok && project.GetVoxelSize() == glm::vec3(0.5f, 0.5f, 2.0f);
                    ok = ok &&
                         project.GetDBAccessor().SetValue("default::note", std::string("for now"));
                    ok = ok && project.GetDBAccessor().GetValue<std::string>("default::note", "") ==
                                   "for now";
                }
                ok = ok && !log.Contains("E: ") &&
                     log.Contains("are not kept: its folder cannot be written");
                if (!ok)
                {
                    std::fprintf(stderr, "%s\n", log.Text().c_str());
                }
                return ok;
            });
        if (!ran)
        {
            GTEST_SKIP() << "no read-only folder can be made here";
        }
        EXPECT_EQ(ReadAll(Sibling(path, ".vem")), archive) << withStore;
        EXPECT_EQ(Get(path, "default::note"), "<absent>") << withStore;
    }
}
