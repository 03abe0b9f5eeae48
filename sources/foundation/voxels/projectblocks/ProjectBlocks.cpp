#include "foundation/voxels/projectblocks/ProjectBlocks.h"

#include "foundation/voxels/projectblocks/detail/ProjectRegion.h"
#include "foundation/voxels/projectblocks/detail/ProjectTree.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"

#include <algorithm>
#include <climits>
#include <cmath>

glm::vec3 GetBlockOffset(ProjectIO::Project project, int /*frame*/, int level, int levelIndex)
{
    return ProjectTree::GetNodeOffset(project.GetTreeK(), project.GetBlockSize(), level,
                                      levelIndex);
}

Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                      const glm::vec3& size, bool synchronous)
{
    const Raster::DataType type =
        ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
    if (Raster::GetBytesPerVoxel(type) == 0)
    {
        return Raster();
    }
    glm::ivec3 resultSize;
    for (int a = 0; a < 3; ++a)
    {
        // Also false for NaN.
        if (!(size[a] >= 0.0f && size[a] < float(INT_MAX)))
        {
            return Raster();
        }
        resultSize[a] = int(size[a]);
    }
    Raster result = Raster::ConstructEmpty(type, resultSize);
    if (!result.Valid())
    {
        return result;
    }
    ReadProjectRegion(project, frame, level, offset, size, synchronous,
                      [&](const Block& block, const Raster& piece, const glm::vec3&,
                          const glm::vec3&, const glm::vec3&)
                      {
                          glm::ivec3 pos, fit;
                          for (int a = 0; a < 3; ++a)
                          {
                              const double at =
                                  std::max(double(block.offset[a]) - double(offset[a]), 0.0);
                              pos[a] = int(std::min(std::trunc(at), double(resultSize[a])));
                              fit[a] = std::min(piece.GetSize()[a], resultSize[a] - pos[a]);
                          }
                          // A box that does not start on a whole voxel can round a piece one voxel
                          // past the result's edge; what lies outside the result is left out.
                          if (fit == piece.GetSize())
                          {
                              result.Place(piece, pos);
                          }
                          else if (fit.x > 0 && fit.y > 0 && fit.z > 0)
                          {
                              result.Place(piece.Crop(glm::ivec3(0), fit), pos);
                          }
                          return true;
                      });
    return result;
}

uint8_t GetMaxValue(const Raster& raster, const glm::ivec3& from, const glm::ivec3& to)
{
    if (!raster.Valid())
    {
        return 0;
    }
    const glm::ivec3 size = raster.GetSize();
    const int64_t rowBytes = int64_t(raster.GetScanLineSize());
    const int64_t x0 = std::max<int64_t>(from.x, 0), x1 = std::min<int64_t>(to.x, rowBytes);
    const int y0 = std::max(from.y, 0), y1 = std::min(to.y, size.y);
    const int z0 = std::max(from.z, 0), z1 = std::min(to.z, size.z);
    uint8_t best = 0;
    for (int z = z0; z < z1; ++z)
    {
        for (int y = y0; y < y1; ++y)
        {
            const uint8_t* row = raster.GetScanLinePtr(y, z, true);
            for (int64_t x = x0; x < x1; ++x)
            {
                best = std::max(best, row[x]);
            }
        }
    }
    return best;
}
