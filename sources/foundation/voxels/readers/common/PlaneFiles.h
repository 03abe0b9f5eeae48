#pragma once
#include "common/Result.h"
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// What the readers of a stack of one z-plane per file (one frame, planes in the
// order of the list) have in common. `kind` names the files in messages ("JPEG").
namespace ReaderCommon
{
// Logs "Failed to open <kind> file <path>: <why>" as an error.
void LogOpenFailure(const char* kind, const std::string& path, const std::string& why);
// Logs "Failed to read <kind> file <path>: <why>" as an error.
void LogReadFailure(const char* kind, const std::string& path, const std::string& why);
// Warns that a later file is not of the stack's width and height.
void WarnPlaneSizeDiffers(const char* kind, const std::string& path, uint32_t width,
                          uint32_t height, glm::ivec3 stack);

// False, logged, when the list is empty.
bool FilesGiven(const std::vector<std::string>& files, const char* kind);
// Whether a stack of the list's length whose first file has planes of width x height
// pixels, `planeBytes` decoded, can be held: false, logged, when it cannot.
bool StackFits(const std::vector<std::string>& files, const char* kind, uint32_t width,
               uint32_t height, uint64_t planeBytes);

// Walks the structure of a file, opened for it, of `size` bytes.
using StructureCheck = Ve::Status (*)(std::FILE* file, uint64_t size);
// Opens the file at `path` for `check` (which reads it from its start) and closes it.
Ve::Status CheckFileStructure(const std::string& path, StructureCheck check);

// Opens the first file of the list with `File` (whose Open(path, format) reads its
// header and whose Error() says why not) after `checkStructure` walked it; false,
// logged, when the stack cannot be described by it.
template <typename File, typename Format>
bool OpenFirstPlaneFile(const std::vector<std::string>& files, const char* kind,
                        StructureCheck checkStructure, Format& format)
{
    if (!FilesGiven(files, kind))
    {
        return false;
    }
    const std::string& path = files.front();
    if (const Ve::Status checked = CheckFileStructure(path, checkStructure); !checked)
    {
        LogOpenFailure(kind, path, checked.Reason());
        return false;
    }
    File file;
    if (!file.Open(path, format))
    {
        LogOpenFailure(kind, path, file.Error());
        return false;
    }
    return StackFits(files, kind, format.width, format.height, format.RowBytes() * format.height);
}

// Whether a box is whole planes inside the stack: offset (0, 0, z), size (width,
// height, n) with the n planes inside it.
bool IsWholePlanes(glm::ivec3 offset, glm::ivec3 size, glm::ivec3 stack);

// Planes [offset.z, offset.z + size.z) of a box of whole planes: a raster of
// `type` whose plane i readPlane(file of plane offset.z + i, raster, i) fills.
// Without the memory for the raster it is logged and the default raster returned.
Raster ReadPlaneFiles(const std::vector<std::string>& files, const char* kind,
                      Raster::DataType type, glm::ivec3 offset, glm::ivec3 size,
                      const std::function<void(const std::string&, Raster&, int)>& readPlane);
} // namespace ReaderCommon
