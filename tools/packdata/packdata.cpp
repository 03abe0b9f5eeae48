// packdata <data folder> <buildInfo.txt> <archive>
//
// Packs every file below the data folder, and buildInfo.txt at the top, into the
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
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int k_method = 30;

Qe::FileHandle OpenForReading(const fs::path& path)
{
    return Qe::FileHandle(new Qe::CFile(path, Qe::IFile::FILE_READ), path);
}

// Names in the archive use '/', folders end with it; hidden files stay out.
bool PackFolder(Qe::ZipWriter& writer, const fs::path& folder, const std::string& prefix)
{
    std::vector<fs::directory_entry> items;
    for (const fs::directory_entry& item : fs::directory_iterator(folder))
    {
        if (item.path().filename().string().rfind('.', 0) != 0)
            items.push_back(item);
    }
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b)
              { return a.path().filename() < b.path().filename(); });

    for (const fs::directory_entry& item : items)
    {
        const std::string name = prefix + item.path().filename().string();
        if (item.is_directory())
        {
            writer.AddDirectory((name + "/").c_str(), true);
            if (!PackFolder(writer, item.path(), name + "/"))
                return false;
        }
        else if (item.is_regular_file())
        {
            Qe::FileHandle data = OpenForReading(item.path());
            if (!data.Valid())
            {
                std::fprintf(stderr, "packdata: cannot read %s\n", item.path().c_str());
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
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: packdata <data folder> <buildInfo.txt> <archive>\n");
        return 2;
    }
    const fs::path dataFolder = argv[1];
    const fs::path buildInfo = argv[2];
    const fs::path archive = argv[3];
    const fs::path partial = archive.string() + ".partial";

    bool ok = true;
    try
    {
        Qe::FileHandle out(new Qe::CFile(partial, Qe::IFile::FILE_WRITE), partial);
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
        if (ok && fs::is_directory(dataFolder, error))
            ok = PackFolder(writer, dataFolder, "");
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
