#include "foundation/voxels/readers/common/VolumeBox.h"

#include "foundation/voxels/readers/common/PlaneFiles.h"

#include "logging/Print.h"

#include <algorithm>
#include <cstdint>

namespace ReaderCommon
{
bool AcceptBoxRequest(const char* kind, const char* container, glm::ivec3 size, int frame,
                      int level, int frames, int levels)
{
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
    {
        VE_LOG_ERROR("%s read of %d x %d x %d voxels refused: the size must be positive.", kind,
                     size.x, size.y, size.z);
        return false;
    }
    if (frame < 0 || frame >= frames || level < 0 || level >= levels)
    {
        VE_LOG_ERROR("%s read of frame %d at level %d refused: the %s has %d frames and %d levels.",
                     kind, frame, level, container, frames, levels);
        return false;
    }
    return true;
}

bool AcceptBoxInside(const char* kind, glm::ivec3 offset, glm::ivec3 size, glm::ivec3 volume)
{
    for (int a = 0; a < 3; ++a)
    {
        if (size[a] <= 0 || offset[a] < 0 ||
            int64_t(offset[a]) + int64_t(size[a]) > int64_t(volume[a]))
        {
            VE_LOG_ERROR("%s read of %d x %d x %d voxels at (%d, %d, %d) refused: it does not lie "
                         "inside the volume of %d x %d x %d voxels.",
                         kind, size.x, size.y, size.z, offset.x, offset.y, offset.z, volume.x,
                         volume.y, volume.z);
            return false;
        }
    }
    return true;
}

bool AcceptWholePlanes(const char* kind, const char* notWholePlanes, glm::ivec3 offset,
                       glm::ivec3 size, glm::ivec3 volume, int frame, int frames)
{
    if (!AcceptBoxInside(kind, offset, size, volume))
    {
        return false;
    }
    if (frame < 0 || frame >= frames)
    {
        VE_LOG_ERROR("%s read of frame %d refused: the volume has %d frame(s).", kind, frame,
                     frames);
        return false;
    }
    if (!IsWholePlanes(offset, size, volume))
    {
        VE_LOG_ERROR("%s", notWholePlanes);
        return false;
    }
    return true;
}

bool ClipBox(glm::ivec3 offset, glm::ivec3 size, glm::ivec3 imageSize, glm::ivec3& lo,
             glm::ivec3& count)
{
    for (int a = 0; a < 3; ++a)
    {
        const int64_t begin = std::max<int64_t>(offset[a], 0);
        const int64_t end = std::min<int64_t>(int64_t(offset[a]) + int64_t(size[a]), imageSize[a]);
        if (end <= begin)
        {
            return false;
        }
        lo[a] = int(begin);
        count[a] = int(end - begin);
    }
    return true;
}
} // namespace ReaderCommon
