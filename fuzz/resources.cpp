// The resource archive ("data.qe") as the engine opens it at start-up: a ZIP archive
// whose names and data are scrambled with the archive password, searched by the names
// the engine asks for and listed folder by folder as resource lists are made.
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "resources/ResourceArchive.h"

#include <memory>

namespace
{
// Resources the engine reads by name as it starts, and folders it lists.
const char* const kNames[] = {"buildInfo.txt",
                              "DefaultVarConfig.xml",
                              "ConstantsConfig.xml",
                              "Materials.xml",
                              "licenses.json",
                              "shaders/RenderSchemes.xml",
                              "Menus/_ColorVariables.xml",
                              "Textures/noise.pvr",
                              "SplashScreen.png",
                              "fonts/DejaVuSans.ttf"};
const char* const kFolders[] = {"", ".", "Menus/", "Textures", "shaders/DVR/", "fonts/", "models/"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Qe::FileHandle archive(std::make_unique<MemoryFileNoCopy>(const_cast<uint8_t*>(data), size),
                           "data.qe");
    const Qe::ZipReader reader(archive, Qe::GetResourceArchivePassword().c_str());
    if (!reader.IsValid())
        return 0;
    for (const char* name : kNames)
        if (reader.FileExists(name))
            reader.OpenFile(name);
    for (const char* folder : kFolders)
    {
        const Qe::ZipReader::Directory* directory = reader.GetDirectory(folder);
        if (!directory)
            continue;
        for (const auto& [name, index] : directory->m_files)
            reader.OpenFile(std::filesystem::path(folder) / name);
        for (const auto& [name, sub] : directory->m_subdirectories)
            reader.DirExists(std::filesystem::path(folder) / name);
    }
    return 0;
}
