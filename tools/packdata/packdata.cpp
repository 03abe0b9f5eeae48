// packdata <data folder> <buildInfo.txt> <archive> [<more data folders>...]
//
// Packs every file below the data folders (later folders add to the first: resources
// generated at build time), and buildInfo.txt at the top, into the
// resource archive with the engine's ZipWriter: folder entries before their
// content, names and data scrambled with the archive password, data compressed as
// LZ4 blocks (fast to unpack at start-up). The archive is written beside its final
// name and renamed into place, so a failed run leaves no half-written data.qe.
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"
#include "resources/ResourceArchive.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int k_method = 30;

Qe::FileHandle OpenForReading(const fs::path& path)
{
    return Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path);
}

// Names in the archive use '/', folders end with it; hidden files stay out. The folders
// are merged: a sub-folder present in several of them is one folder of the archive, and
// a file present in two is an error.
bool PackFolders(Qe::ZipWriter& writer, const std::vector<fs::path>& folders,
                 const std::string& prefix)
{
    std::map<std::string, std::vector<fs::directory_entry>> items;
    for (const fs::path& folder : folders)
    {
        for (const fs::directory_entry& item : fs::directory_iterator(folder))
        {
            const std::string name = item.path().filename().string();
            if (name.rfind('.', 0) != 0)
                items[name].push_back(item);
        }
    }

    for (const auto& [leaf, sources] : items)
    {
        const std::string name = prefix + leaf;
        if (sources.front().is_directory())
        {
            std::vector<fs::path> subFolders;
            for (const fs::directory_entry& source : sources)
            {
                if (!source.is_directory())
                {
                    std::fprintf(stderr, "packdata: %s is a folder and a file\n", name.c_str());
                    return false;
                }
                subFolders.push_back(source.path());
            }
            writer.AddDirectory((name + "/").c_str(), true);
            if (!PackFolders(writer, subFolders, name + "/"))
                return false;
        }
        else if (sources.front().is_regular_file())
        {
            if (sources.size() > 1)
            {
                std::fprintf(stderr, "packdata: %s is in more than one data folder\n",
                             name.c_str());
                return false;
            }
            Qe::FileHandle data = OpenForReading(sources.front().path());
            if (!data.Valid())
            {
                std::fprintf(stderr, "packdata: cannot read %s\n", sources.front().path().c_str());
                return false;
            }
            writer.AddFile(name, data, k_method, true);
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: packdata <data folder> <buildInfo.txt> <archive> "
                             "[<more data folders>...]\n");
        return 2;
    }
    const fs::path dataFolder = argv[1];
    const fs::path buildInfo = argv[2];
    const fs::path archive = argv[3];
    const fs::path partial = archive.string() + ".partial";

    bool ok = true;
    try
    {
        Qe::FileHandle out(std::make_unique<Qe::CFile>(partial, Qe::IFile::FILE_WRITE), partial);
        if (!out.Valid())
        {
            std::fprintf(stderr, "packdata: cannot write %s\n", partial.c_str());
            return 1;
        }
        const std::string password = Qe::GetDefaultResourceArchivePassword();
        Qe::ZipWriter writer(out, password.c_str());
        Qe::FileHandle info = OpenForReading(buildInfo);
        if (!info.Valid())
        {
            std::fprintf(stderr, "packdata: cannot read %s\n", buildInfo.c_str());
            ok = false;
        }
        else
        {
            writer.AddFile("buildInfo.txt", info, k_method, true);
        }
        std::error_code error;
        std::vector<fs::path> folders;
        if (fs::is_directory(dataFolder, error))
            folders.push_back(dataFolder);
        for (int i = 4; i < argc; ++i)
        {
            if (fs::is_directory(argv[i], error))
                folders.push_back(argv[i]);
        }
        if (ok && !folders.empty())
            ok = PackFolders(writer, folders, "");
    }
    catch (const fs::filesystem_error& failure)
    {
        std::fprintf(stderr, "packdata: %s\n", failure.what());
        ok = false;
    }
    std::error_code error;
    if (!ok)
    {
        fs::remove(partial, error);
        return 1;
    }
    fs::rename(partial, archive, error);
    if (error)
    {
        std::fprintf(stderr, "packdata: cannot rename to %s: %s\n", archive.c_str(),
                     error.message().c_str());
        return 1;
    }
    return 0;
}
