// ZIP and ZIP64 archives as ZipReader reads them: the central directory, the local
// headers, every entry by name and by number (stored, deflated, LZ4, scrambled) and
// the extraction into a folder, which must never write outside it.
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "support/FuzzSupport.h"

#include <cstdlib>
#include <memory>

namespace
{
// The seeds' scrambled entries use this password.
const char* const kPassword = "Pw";

void OpenAll(const Qe::ZipReader& reader, const Qe::ZipReader::Directory& directory,
             const std::string& prefix, int& files)
{
    for (const auto& [name, index] : directory.m_files)
    {
        reader.OpenFile(prefix + name);
        reader.FileExists(prefix + name);
        ++files;
    }
    for (const auto& [name, sub] : directory.m_subdirectories)
    {
        reader.DirExists(prefix + name);
        OpenAll(reader, sub, prefix + name + "/", files);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Qe::FileHandle archive(std::make_unique<MemoryFileNoCopy>(const_cast<uint8_t*>(data), size),
                           "fuzz.zip");
    Qe::ZipReader reader(archive, kPassword);
    int files = 0;
    if (const Qe::ZipReader::Directory* root = reader.GetDirectory(""))
        OpenAll(reader, *root, "", files);
    for (int i = -1; i <= files + 2; ++i)
        reader.OpenFile(i);

    const Fuzz::TempFolder folder("unzip");
    reader.UnzipTo(folder.Path() / "inside");
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename() != "inside")
            std::abort(); // an entry's name led out of the extraction folder
    return 0;
}
