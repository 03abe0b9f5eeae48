#pragma once
// What the crash tests of the folder catalogues share: a writer's report of its steps, the
// files those steps say must be there or gone, and the checks of a catalogue against them.
#include "datalibraries/indexedlibrary/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace LibraryTest
{
// A process id that no process has: a child that has ended and been waited for.
inline pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The writer reports "?\t<step>\t<paths>" as a step begins and "<step>\t<paths>" once it has
// returned: "+" a file made, "-" one removed, "~" one renamed from the first path to the
// second, "ready" its start done.
inline std::string Begins(const std::string& step)
{
    return "?\t" + step;
}

class AcknowledgedFiles
{
public:
    // Takes the steps that returned; the paths of the step the kill cut may be either way
    // and are left out until the next Settle.
    void Apply(const std::vector<std::string>& lines)
    {
        m_open.clear();
        for (const std::string& line : lines)
        {
            std::vector<std::string> w;
            std::istringstream in(line);
            for (std::string word; std::getline(in, word, '\t');)
                w.push_back(word);
            if (w.empty() || w[0] == "ready")
                continue;
            if (w[0] == "?")
            {
                m_open.assign(w.begin() + std::min<size_t>(2, w.size()), w.end());
                continue;
            }
            m_open.clear();
            ++m_returned;
            if (w[0] == "+")
                Present(w[1]);
            else if (w[0] == "-")
                Absent(w[1]);
            else if (w[0] == "~")
            {
                Absent(w[1]);
                Present(w[2]);
            }
        }
        for (const std::string& path : m_open)
        {
            m_present.erase(path);
            m_absent.erase(path);
        }
    }

    // Every file that had to be there is listed, none that had to go is listed or on disk,
    // a file whose rename was cut is under one of its names, and the list is what the disk
    // holds below the top folder.
    void Check(const std::set<fs::path>& listed, const fs::path& root, const fs::path& top) const
    {
        for (const fs::path& path : m_present)
            EXPECT_TRUE(listed.count(path)) << path;
        for (const fs::path& path : m_absent)
        {
            EXPECT_FALSE(listed.count(path)) << path;
            EXPECT_FALSE(fs::exists(root / path)) << path;
        }
        if (m_open.size() == 2)
        {
            EXPECT_EQ(listed.count(m_open[0]) + listed.count(m_open[1]), 1u)
                << m_open[0] << " " << m_open[1];
        }
        std::set<fs::path> onDisk;
        for (const auto& entry : fs::recursive_directory_iterator(root / top))
        {
            if (entry.is_regular_file())
                onDisk.insert(entry.path().lexically_relative(root));
        }
        EXPECT_EQ(onDisk, listed);
        // No temporary of a write is left in the root either.
        for (const auto& entry : fs::directory_iterator(root))
        {
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
                << entry.path();
        }
    }

    // What the catalogue now lists is what the next writer starts from.
    void Settle(const std::set<fs::path>& listed)
    {
        m_present = listed;
        for (const fs::path& path : listed)
            m_absent.erase(path);
        m_open.clear();
    }

    const std::set<fs::path>& PresentFiles() const { return m_present; }
    size_t Returned() const { return m_returned; }

private:
    void Present(const fs::path& path)
    {
        m_present.insert(path);
        m_absent.erase(path);
    }
    void Absent(const fs::path& path)
    {
        m_present.erase(path);
        m_absent.insert(path);
    }

    std::set<fs::path> m_present;
    std::set<fs::path> m_absent;
    std::vector<std::string> m_open;
    size_t m_returned = 0;
};

// A rename's answer: the narration library's 0, the supplemental library's true.
inline bool Renamed(int answer)
{
    return answer == 0;
}
inline bool Renamed(bool answer)
{
    return answer;
}

// One removal or rename of a random listed file, reported as it begins and once it has
// returned (a rename the library refuses reports nothing more); `renamed` is the new name in
// the same folder.
template <typename Library>
void RemoveOrRename(Library& library, const std::vector<fs::path>& files, std::mt19937& random,
                    const std::string& renamed,
                    const std::function<void(const std::string&)>& report)
{
    const fs::path from = files[random() % files.size()];
    if (renamed.empty())
    {
        report(Begins("-\t" + from.generic_string()));
        library.RemoveFile(from);
        report("-\t" + from.generic_string());
        return;
    }
    const fs::path to = from.parent_path() / renamed;
    const std::string step = "~\t" + from.generic_string() + "\t" + to.generic_string();
    report(Begins(step));
    if (Renamed(library.RenameFile(from, to)))
        report(step);
}

// No two entries of a folder share an index.
inline void ExpectIndicesApart(const std::map<fs::path, int32_t>& indices)
{
    std::map<fs::path, std::set<int32_t>> seen;
    for (const auto& [path, index] : indices)
    {
        EXPECT_TRUE(seen[path.parent_path()].insert(index).second)
            << path << " shares index " << index;
    }
}
} // namespace LibraryTest
