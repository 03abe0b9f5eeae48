// The supplemental library after crashes: writers killed at many points, and the leftovers
// a crash makes (entries without files, files without entries, temporaries) as fixtures.
#include "datalibraries/indexedlibrary/CatalogueCrashModel.h"
#include "datalibraries/indexedlibrary/LibraryTestSupport.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "support/ConfigSandbox.h"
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

using namespace LibraryTest;

namespace
{
using IndexMap = SupplementalLibrary::IndexMap;

std::set<fs::path> Listed(SupplementalLibrary& library)
{
    std::set<fs::path> listed;
    for (const auto& [format, paths] : library.GetFiles())
        listed.insert(paths.begin(), paths.end());
    return listed;
}

class SupplementalCrashTest : public ::testing::Test
{
protected:
    fs::path Root() const { return m_home.Root(); }
    void Put(const std::string& path, const std::string& bytes = "bytes")
    {
        WriteFile(Root() / path, bytes);
    }
    ScopedHome m_home;
    VeTest::ConfigSandbox m_config;
};
} // namespace

TEST_F(SupplementalCrashTest, EntriesWithoutFilesAreDroppedFilesWithoutEntriesJoinAndTemporariesGo)
{
    Put("supplemental/a.vex");
    Put("supplemental/Show/one.mp4");
    Put("supplemental/Show/two.mp4");
    const std::string dead = std::to_string(EndedProcess());
    Put(".supplementalLibrary.json." + dead + "-4.part");
    Put("supplemental/Show/.three.mp4." + dead + "-0.part");
    WriteFile(Root() / "supplementalLibrary.json", R"([
        {"index": 0, "path": "supplemental/Show"},
        {"index": 1, "path": "supplemental/gone.vex"},
        {"index": 2, "path": "supplemental/a.vex"},
        {"index": 1, "path": "supplemental/Show/two.mp4"}])");
    VeTest::LogCapture log;
    SupplementalLibrary library;
    library.ReloadLibrary();
    EXPECT_EQ(library.GetIndexMap(), (IndexMap{{"supplemental/Show", 0},
                                               {"supplemental/a.vex", 1},
                                               {"supplemental/Show/two.mp4", 0},
                                               {"supplemental/Show/one.mp4", 1}}));
    EXPECT_EQ(Listed(library),
              (std::set<fs::path>{"supplemental/a.vex", "supplemental/Show/one.mp4",
                                  "supplemental/Show/two.mp4"}));
    EXPECT_FALSE(fs::exists(Root() / (".supplementalLibrary.json." + dead + "-4.part")));
    EXPECT_FALSE(fs::exists(Root() / ("supplemental/Show/.three.mp4." + dead + "-0.part")));
    // The slide show plays the adopted slide after the listed one.
    library.SetActiveFilesList("Show");
    EXPECT_EQ(library.GetActiveFilesList(),
              (PathList{"supplemental/Show/two.mp4", "supplemental/Show/one.mp4"}));
}

// A writer that adds, removes and renames slides is killed at a few hundred points of a
// seeded schedule; after each kill the library holds every slide whose addition or rename
// had returned, none whose removal had returned, lists nothing that is not on disk and
// everything that is, keeps every index of a folder apart and leaves no temporary behind.
TEST_F(SupplementalCrashTest, AWriterKilledAtAnyPointLosesNothingThatHadReturned)
{
    const fs::path sources = m_home.Path() / "slides";
    fs::create_directories(sources);
    fs::create_directories(Root() / "supplemental" / "Show");
    {
        SupplementalLibrary first;
        first.ReloadLibrary();
    }
    VeTest::KillSchedule schedule(1230u, std::chrono::milliseconds(60));
    AcknowledgedFiles expected;
    const auto work = [&](const VeTest::KillSchedule::Report& report)
    {
        SupplementalLibrary library;
        library.ReloadLibrary();
        report("ready");
        std::mt19937 random(uint32_t(::getpid()));
        for (int step = 0; step < 200; ++step)
        {
            const std::set<fs::path> listed = Listed(library);
            const std::vector<fs::path> files(listed.begin(), listed.end());
            const int kind = files.size() < 3 ? 0 : int(random() % 3);
            const std::string unique = std::to_string(::getpid()) + "_" + std::to_string(step);
            if (kind == 0)
            {
                const std::string prefix = random() % 2 ? "Show/" : "";
                const fs::path source = sources / ("card" + unique + ".vex");
                WriteFile(source, std::string(3000, char('a' + step % 26)));
                const fs::path added =
                    fs::path("supplemental") / (prefix + source.filename().string());
                report(Begins("+\t" + added.generic_string()));
                if (library.AddFile(source, prefix))
                    report("+\t" + added.generic_string());
            }
            else
                RemoveOrRename(library, files, random,
                               kind == 1 ? std::string() : "moved" + unique + ".vex", report);
        }
    };
    // A few hundred kills, within a bound of time on a slow machine.
    while (schedule.Wants(250, std::chrono::seconds(45)))
    {
        expected.Apply(schedule.Run(work).lines);
        SCOPED_TRACE(testing::Message() << "after kill " << schedule.Kills());
        VeTest::LogCapture log;
        SupplementalLibrary library;
        library.ReloadLibrary();
        EXPECT_FALSE(log.Contains("Failed to parse")) << log.Text();
        const std::set<fs::path> files = Listed(library);
        expected.Check(files, Root(), "supplemental");
        for (const fs::path& path : expected.PresentFiles())
            EXPECT_EQ(ReadFile(Root() / path).size(), 3000u) << path;
        ExpectIndicesApart(library.GetIndexMap());
        ASSERT_FALSE(HasFailure());
        expected.Settle(files);
    }
    std::cout << "supplemental library: " << schedule.Figures() << ", " << expected.Returned()
              << " steps returned" << std::endl;
    EXPECT_GE(schedule.Kills(), 100u);
}
