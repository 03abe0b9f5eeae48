#pragma once
// Header-only: for tests whose module sees the file system.
#include "qeframework/qefilesystem/FileSystem.h"

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace Qe
{
struct FileSystemTestAccess
{
    static void Swap(std::vector<std::filesystem::path>& searchPaths,
                     std::vector<ZipReaderPtr>& archives)
    {
        FileSystem::SwapResources(searchPaths, archives);
    }
};
} // namespace Qe

namespace VeTest
{
// The resource root of one test: while it lives, resources are looked up in the given
// folders alone (and in what the test registers itself), not in the archives and folders
// that earlier tests of the same process registered; the process's registration comes
// back on destruction.
//
//   VeTest::ScopedResources resources({folder.Path()});
//   Qe::FileSystem::OpenFile("fonts/fonts.xml"); // only folder/fonts/fonts.xml
class ScopedResources
{
public:
    explicit ScopedResources(std::initializer_list<std::filesystem::path> folders = {})
        : m_searchPaths(folders)
    {
        Qe::FileSystemTestAccess::Swap(m_searchPaths, m_archives);
    }
    ~ScopedResources() { Qe::FileSystemTestAccess::Swap(m_searchPaths, m_archives); }
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;

private:
    std::vector<std::filesystem::path> m_searchPaths;
    std::vector<Qe::ZipReaderPtr> m_archives;
};
} // namespace VeTest
