#include "foundation/voxels/readers/common/PlaneFiles.h"

#include "foundation/voxels/readers/common/MemoryFit.h"
#include "logging/Print.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

namespace ReaderCommon
{
void LogOpenFailure(const char* kind, const std::string& path, const std::string& why)
{
    VE_LOG_ERROR("Failed to open %s file %s: %s", kind, path.c_str(), why.c_str());
}

void LogReadFailure(const char* kind, const std::string& path, const std::string& why)
{
    VE_LOG_ERROR("Failed to read %s file %s: %s", kind, path.c_str(), why.c_str());
}

void WarnPlaneSizeDiffers(const char* kind, const std::string& path, uint32_t width,
                          uint32_t height, glm::ivec3 stack)
{
    VE_LOG_WARNING(
        "%s file %s is %u x %u pixels, the stack %d x %d: only the part both share is read.", kind,
        path.c_str(), width, height, stack.x, stack.y);
}

bool FilesGiven(const std::vector<std::string>& files, const char* kind)
{
    if (files.empty())
    {
        VE_LOG_ERROR("No %s files were given.", kind);
        return false;
    }
    return true;
}

bool StackFits(const std::vector<std::string>& files, const char* kind, uint32_t width,
               uint32_t height, uint64_t planeBytes)
{
    if (width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX) || files.size() > size_t(INT_MAX) ||
        !FitsInMemory(planeBytes))
    {
        LogOpenFailure(kind, files.front(),
                       "its picture of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels is larger than the memory of this computer");
        return false;
    }
    return true;
}

bool IsWholePlanes(glm::ivec3 offset, glm::ivec3 size, glm::ivec3 stack)
{
    return offset.x == 0 && offset.y == 0 && size.x == stack.x && size.y == stack.y &&
           size.z >= 1 && offset.z >= 0 && offset.z <= stack.z - size.z;
}

Raster ReadPlaneFiles(const std::vector<std::string>& files, const char* kind,
                      Raster::DataType type, glm::ivec3 offset, glm::ivec3 size,
                      const std::function<void(const std::string&, Raster&, int)>& readPlane)
{
    Raster out;
    try
    {
        out = Raster::ConstructEmpty(type, size);
    }
    catch (const std::bad_alloc&)
    {
        // Reads run on conversion workers, where an exception would end the process.
        VE_LOG_ERROR("Out of memory for %d planes of %d x %d pixels of %s files.", size.z, size.x,
                     size.y, kind);
        return Raster();
    }
    for (int i = 0; i < size.z; ++i)
    {
        readPlane(files[size_t(offset.z + i)], out, i);
    }
    return out;
}

Ve::Status CheckFileStructure(const std::string& path, StructureCheck check)
{
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec)
    {
        return Ve::Status::Error(ec.message());
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               std::fclose);
    if (!file)
    {
        return Ve::Status::Error(std::strerror(errno));
    }
    return check(file.get(), size);
}
} // namespace ReaderCommon
