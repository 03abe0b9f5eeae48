#pragma once
#include "foundation/voxels/raster/DataType.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <glm/vec3.hpp>

namespace ProjectIO
{
// The header record of a container and of a mask file, stored at byte 8 behind the
// magic and the version word. A block size of (0, 0, 0) marks a project that holds
// no data yet.
struct ProjectHeader
{
    glm::ivec3 blockSize = glm::ivec3(0, 0, 0);
    int32_t frameCount = 0;
    int32_t pyramidHeight = 0;
    Channels channels = Channels(0);
    DataType dataType = DataType(0);

    bool operator==(const ProjectHeader&) const = default;
};
} // namespace ProjectIO

namespace QeSerialisation
{
// The seven int32 at the file's current position: block size x, y, z, frame count,
// pyramid height, channel count, data type. A failed write throws the WriteInt
// error, a short read the ReadInt error; what was transferred stays transferred.
void WriteProjectHeader(Qe::FileHandle file, const ProjectIO::ProjectHeader& header);
void ReadProjectHeader(Qe::FileHandle file, ProjectIO::ProjectHeader& header);
} // namespace QeSerialisation
