#include "foundation/swcmanager/detail/SkeletonTextFiles.h"

#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace SkeletonTextFiles
{
Ve::Status Write(const std::filesystem::path& name, Qe::Location::Type location,
                 const std::string& text)
{
    const std::filesystem::path path = Qe::FileSystem::GetAbsolutePath(name, location);
    if (path.empty())
        return Ve::Status::Error("no folder for " + name.string());
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return Ve::Status::Error("cannot make the folder " + path.parent_path().string() + ": " +
                                 error.message());
    if (Ve::Status written =
            Platform::ReplaceFileDurably(path, Platform::TempPathBeside(path), text);
        !written)
        return Ve::Status::Error(path.string() + ": " + written.Reason());
    return Ve::Status::Ok();
}

Ve::Result<std::string> Read(const std::filesystem::path& name, Qe::Location::Type location)
{
    const std::filesystem::path path = Qe::FileSystem::GetAbsolutePath(name, location);
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in)
        return Ve::Result<std::string>::Error("cannot open " + path.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return Ve::Result<std::string>::Error("cannot read " + path.string());
    return text;
}
} // namespace SkeletonTextFiles
