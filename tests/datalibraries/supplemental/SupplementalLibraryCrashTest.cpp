// The supplemental library after crashes: writers killed at many points, and the leftovers
// a crash makes (entries without files, files without entries, temporaries) as fixtures.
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

pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; std::getline(in, word, '\t');)
        words.push_back(word);
    return words;
}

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
    VeTest::KillSchedule schedule(1230u, std::chrono::milliseconds(80));
    std::set<fs::path> present, absent;
    size_t acknowledged = 0;
    const auto began = std::chrono::steady_clock::now();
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
                report("?\t+\t" + added.generic_string());
                if (library.AddFile(source, prefix))
                    report("+\t" + added.generic_string());
            }
            else if (kind == 1)
            {
                const fs::path gone = files[random() % files.size()];
                report("?\t-\t" + gone.generic_string());
                library.RemoveFile(gone);
                report("-\t" + gone.generic_string());
            }
            else
            {
                const fs::path from = files[random() % files.size()];
                const fs::path to = from.parent_path() / ("moved" + unique + ".vex");
                report("?\t~\t" + from.generic_string() + "\t" + to.generic_string());
                if (library.RenameFile(from, to))
                    report("~\t" + from.generic_string() + "\t" + to.generic_string());
            }
        }
    };
    while (schedule.Kills() < 300 &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(45))
    {
        const VeTest::KillSchedule::Outcome outcome = schedule.Run(work);
        std::vector<std::string> open;
        for (const std::string& line : outcome.lines)
        {
            const std::vector<std::string> w = Split(line);
            if (w[0] == "?")
            {
                open = w;
                continue;
            }
            if (w[0] == "ready")
                continue;
            open.clear();
            ++acknowledged;
            if (w[0] == "+")
            {
                present.insert(w[1]);
                absent.erase(w[1]);
            }
            else if (w[0] == "-")
            {
                present.erase(w[1]);
                absent.insert(w[1]);
            }
            else if (w[0] == "~")
            {
                present.erase(w[1]);
                absent.insert(w[1]);
                present.insert(w[2]);
                absent.erase(w[2]);
            }
        }
        std::vector<fs::path> either;
        for (size_t k = 2; k < open.size(); ++k)
        {
            present.erase(open[k]);
            absent.erase(open[k]);
            either.push_back(open[k]);
        }

        SCOPED_TRACE(testing::Message() << "after kill " << schedule.Kills());
        VeTest::LogCapture log;
        SupplementalLibrary library;
        library.ReloadLibrary();
        ASSERT_FALSE(log.Contains("Failed to parse")) << log.Text();
        const std::set<fs::path> files = Listed(library);
        for (const fs::path& path : present)
        {
            ASSERT_TRUE(files.count(path)) << path;
            ASSERT_EQ(ReadFile(Root() / path).size(), 3000u) << path;
        }
        for (const fs::path& path : absent)
        {
            ASSERT_FALSE(files.count(path)) << path;
            ASSERT_FALSE(fs::exists(Root() / path)) << path;
        }
        if (open.size() == 4)
        {
            ASSERT_EQ(files.count(either[0]) + files.count(either[1]), 1u)
                << either[0] << " " << either[1];
        }
        std::set<fs::path> onDisk;
        for (const auto& entry : fs::recursive_directory_iterator(Root() / "supplemental"))
            if (entry.is_regular_file())
                onDisk.insert(entry.path().lexically_relative(Root()));
        ASSERT_EQ(onDisk, files);
        for (const auto& entry : fs::directory_iterator(Root()))
            ASSERT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
                << entry.path();
        std::map<fs::path, std::set<int32_t>> indices;
        for (const auto& [path, index] : library.GetIndexMap())
            ASSERT_TRUE(indices[path.parent_path()].insert(index).second)
                << path << " shares index " << index;
        present = files;
        for (const fs::path& path : files)
            absent.erase(path);
    }
    std::cout << "supplemental library: " << schedule.Kills() << " kills in " << schedule.Runs()
              << " runs, " << acknowledged << " steps returned, "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - began)
                     .count()
              << " ms" << std::endl;
    EXPECT_GE(schedule.Kills(), 100u);
}
