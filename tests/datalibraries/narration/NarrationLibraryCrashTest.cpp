// The narration library after crashes: writers killed at many points, and the leftovers a
// crash makes (entries without files, files without entries, temporaries) as fixtures.
#include "datalibraries/indexedlibrary/CatalogueCrashModel.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/narration/NarrationTestSupport.h"
#include "datalibraries/narration/NarrationWriters.h"
#include "support/KillSchedule.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace NarrationTest;

namespace
{
std::string Narration(const std::string& recording)
{
    NarrationFile file;
    file.header.formatVersion = 5;
    file.narration.recording.Write(recording.data(), recording.size());
    return NarrationWriters::EncodeNarrationFile(file);
}

class NarrationCrashTest : public ::testing::Test
{
protected:
    fs::path Root() const { return m_home.Root(); }
    void Put(const std::string& path, const std::string& recording = "r")
    {
        WriteFile(Root() / path, Narration(recording));
    }
    ScopedHome m_home;
};
} // namespace

TEST_F(NarrationCrashTest, EntriesWithoutFilesAreDroppedAndFilesWithoutEntriesJoinLast)
{
    Put("narration/a.ven");
    Put("narration/c.ven");
    Put("narration/Unit/x.ven");
    Put("narration/Unit/y.ven");
    // b.ven and Unit/gone.ven were removed or renamed by a writer that died before it saved;
    // c.ven and Unit/y.ven were written by one that died before it saved.
    WriteFile(Root() / "narrationLibrary.json", R"([
        {"index": 0, "path": "narration/a.ven"},
        {"index": 1, "path": "narration/b.ven"},
        {"index": 2, "path": "narration/Unit"},
        {"index": 0, "path": "narration/Unit/gone.ven"},
        {"index": 1, "path": "narration/Unit/x.ven"}])");
    VeTest::LogCapture log;
    NarrationLibrary library;
    library.ReloadLibrary();
    const std::map<fs::path, int32_t> expected = {{"narration/a.ven", 0},
                                                  {"narration/Unit", 1},
                                                  {"narration/c.ven", 2},
                                                  {"narration/Unit/x.ven", 0},
                                                  {"narration/Unit/y.ven", 1}};
    EXPECT_EQ(library.GetIndexMap(), expected);
    EXPECT_FALSE(library.HasFile("b.ven"));
    EXPECT_TRUE(library.HasFile("c.ven"));
    EXPECT_EQ(library.GetFiles().size(), 4u);
    // Nothing that is gone is taken for a narration of an old format.
    EXPECT_FALSE(library.DoOldFormatNarrationsExist());
    EXPECT_TRUE(log.Contains("they are dropped")) << log.Text();
    EXPECT_TRUE(log.Contains("were not listed")) << log.Text();

    // The next edit of a folder keeps every index of it apart.
    library.UpdateIndex(0, 2, "narration/c.ven");
    std::set<int32_t> top;
    for (const auto& [path, index] : library.GetIndexMap())
        if (path.parent_path() == "narration")
            top.insert(index);
    EXPECT_EQ(top, (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(library.GetIndexMap().at("narration/c.ven"), 0);
}

TEST_F(NarrationCrashTest, ANewNarrationNeverTakesTheNameOfAFileOnDisk)
{
    Put("narration/Tour.ven", "listed");
    NarrationLibrary library;
    library.ReloadLibrary();
    // Written after the load by a writer that died before it saved: not listed.
    Put("narration/Tour2.ven", "on disk only");
    NarrationFile file;
    file.header.formatVersion = 5;
    EXPECT_EQ(library.CreateNarrationFile(file, "Tour"), fs::path("narration/Tour3.ven"));
    EXPECT_EQ(ReadFile(Root() / "narration/Tour2.ven"), Narration("on disk only"));
    EXPECT_EQ(ReadFile(Root() / "narration/Tour.ven"), Narration("listed"));
    // The reload the creation runs lists the file it found.
    EXPECT_TRUE(library.HasFile("Tour2.ven"));
    std::string name = "Tour";
    library.CreateNarrationFile(5, name, MemoryOf(""), 1, {}, {}, MemoryOf(""), MemoryOf(""), {},
                                {});
    EXPECT_EQ(name, "Tour4");
}

TEST_F(NarrationCrashTest, TemporariesOfEndedWritersAreRemovedAtLoad)
{
    Put("narration/Unit/x.ven");
    const std::string dead = std::to_string(EndedProcess());
    const std::string alive = std::to_string(::getpid());
    const std::vector<std::string> leftovers = {".narrationLibrary.json." + dead + "-0.part",
                                                "narration/.Tour.ven." + dead + "-12.part",
                                                "narration/Unit/.x.ven." + dead + "-3.part"};
    const std::vector<std::string> kept = {
        // This process's own, of counters its writes do not reach here.
        ".narrationLibrary.json." + alive + "-90000.part",
        "narration/.Tour.ven." + alive + "-90001.part",
        // Not a temporary of a durable write.
        "narration/.notes." + dead + ".part", "narration/Unit/x.ven." + dead + "-3.part"};
    for (const std::string& name : leftovers)
        WriteFile(Root() / name, "cut");
    for (const std::string& name : kept)
        WriteFile(Root() / name, "kept");
    NarrationLibrary library;
    library.ReloadLibrary();
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fs::exists(Root() / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(Root() / name)) << name;
    // A temporary is never a narration of the catalogue.
    EXPECT_EQ(library.GetFiles(), PathList{"narration/Unit/x.ven"});
}

// A writer that creates, removes and renames narrations is killed at a few hundred points
// of a seeded schedule; after each kill the library holds every narration whose creation
// or rename had returned, none whose removal had returned, lists nothing that is not on
// disk and everything that is, keeps every index of a folder apart and leaves no
// temporary behind.
TEST_F(NarrationCrashTest, AWriterKilledAtAnyPointLosesNothingThatHadReturned)
{
    Put("narration/Unit/start.ven");
    {
        NarrationLibrary first;
        first.ReloadLibrary();
    }
    VeTest::KillSchedule schedule(20261230u, std::chrono::milliseconds(60));
    AcknowledgedFiles expected;
    expected.Settle({"narration/Unit/start.ven"});
    const auto work = [&](const VeTest::KillSchedule::Report& report)
    {
        NarrationLibrary library;
        library.ReloadLibrary();
        report("ready");
        std::mt19937 random(uint32_t(::getpid()));
        NarrationFile file;
        file.header.formatVersion = 5;
        for (int step = 0; step < 200; ++step)
        {
            const PathList files = library.GetFiles();
            const int kind = files.size() < 3 ? 0 : int(random() % 3);
            const std::string unique = std::to_string(::getpid()) + "_" + std::to_string(step);
            if (kind == 0)
            {
                // A name no narration had, so that a cut creation cannot bring back one that
                // was removed.
                report(Begins("+\tnarration/Tour" + unique + ".ven"));
                const fs::path made = library.CreateNarrationFile(file, "Tour" + unique);
                report("+\t" + made.generic_string());
            }
            else
                RemoveOrRename(library, files, random,
                               kind == 1 ? std::string() : "Moved" + unique + ".ven", report);
        }
    };
    // A few hundred kills, within a bound of time on a slow machine.
    while (schedule.Wants(300, std::chrono::seconds(45)))
    {
        expected.Apply(schedule.Run(work).lines);
        SCOPED_TRACE(testing::Message() << "after kill " << schedule.Kills());
        VeTest::LogCapture log;
        NarrationLibrary library;
        library.ReloadLibrary();
        EXPECT_FALSE(log.Contains("Failed to parse")) << log.Text();
        const PathList listed = library.GetFiles();
        const std::set<fs::path> files(listed.begin(), listed.end());
        EXPECT_EQ(files.size(), listed.size());
        expected.Check(files, Root(), "narration");
        for (const fs::path& path : expected.PresentFiles())
            EXPECT_EQ(NarrationLibrary::GetNarrationFormatVersion(path), 5) << path;
        EXPECT_FALSE(library.DoOldFormatNarrationsExist());
        for (const fs::path& folder : library.GetFolders())
            EXPECT_TRUE(fs::is_directory(Root() / folder)) << folder;
        ExpectIndicesApart(library.GetIndexMap());
        ASSERT_FALSE(HasFailure());
        expected.Settle(files);
    }
    std::cout << "narration library: " << schedule.Figures() << ", " << expected.Returned()
              << " steps returned" << std::endl;
    EXPECT_GE(schedule.Kills(), 100u);
}
