#include "foundation/raycaster/detail/LayerVoxels.h"

#include "foundation/voxels/projectblocks/ProjectBlocks.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "logging/Print.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/packing.hpp>
#include <thread>

namespace LayerVoxels
{
namespace
{
constexpr double kBlockBytes = 1000000.0;

enum class Element
{
    U8,
    U16,
    U32,
    Float,
    Half,
};

Element ElementOf(Raster::DataType type)
{
    switch (type)
    {
    case Raster::R16:
    case Raster::RG16:
    case Raster::RGB16:
    case Raster::RGBA16:
        return Element::U16;
    case Raster::R32:
    case Raster::RG32:
    case Raster::RGB32:
    case Raster::RGBA32:
        return Element::U32;
    case Raster::RF:
    case Raster::RGF:
    case Raster::RGBF:
    case Raster::RGBAF:
        return Element::Float;
    case Raster::RHF:
    case Raster::RGHF:
    case Raster::RGBHF:
    case Raster::RGBAHF:
        return Element::Half;
    default:
        return Element::U8;
    }
}

// Channel 0 of the voxel at p.
double ValueAt(const uint8_t* p, Element element)
{
    switch (element)
    {
    case Element::U16:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case Element::U32:
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case Element::Float:
    {
        float v;
        std::memcpy(&v, p, 4);
        return std::isfinite(v) ? v : 0.0;
    }
    case Element::Half:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        const float f = glm::unpackHalf1x16(v);
        return std::isfinite(f) ? f : 0.0;
    }
    default:
        return *p;
    }
}

unsigned Workers(size_t items)
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::clamp<size_t>(items / 4096, 1, std::min(hardware, 8u)));
}

// Runs body(first, last) over [0, count) split among the workers, in order.
template <typename Body> void Split(size_t count, unsigned workers, Body body)
{
    std::vector<std::thread> threads;
    const size_t chunk = (count + workers - 1) / workers;
    for (unsigned w = 0; w < workers; ++w)
    {
        const size_t first = std::min(count, size_t(w) * chunk);
        const size_t last = std::min(count, first + chunk);
        if (w + 1 == workers)
            body(w, first, last);
        else
            threads.emplace_back([&body, w, first, last] { body(w, first, last); });
    }
    for (std::thread& t : threads)
        t.join();
}
} // namespace

void Append(std::vector<float>& positions, const glm::vec3& p)
{
    positions.insert(positions.end(), {p.x, p.y, p.z});
}

void SurfaceTriangles(int g, std::vector<int32_t>& out, int32_t offset)
{
    auto v = [g, offset](int j, int k) { return int32_t(j * g + k) + offset; };
    for (int k = 0; k < g; ++k)
        for (int j = 0; j + 1 < g; ++j)
        {
            if (k + 1 < g)
                out.insert(out.end(), {v(j, k), v(j, k + 1), v(j + 1, k)});
            if (k > 0)
                out.insert(out.end(), {v(j, k), v(j + 1, k), v(j + 1, k - 1)});
        }
}

void SampleMesh(int g, const std::vector<glm::vec3>& entry, const std::vector<glm::vec3>& exit,
                std::vector<float>& positions, std::vector<int32_t>& indices)
{
    const int32_t n = int32_t(g) * int32_t(g);
    positions.clear();
    indices.clear();
    positions.reserve(size_t(6 * n));
    for (int32_t i = 0; i < n; ++i)
        Append(positions, entry[size_t(i)]);
    for (int32_t i = 0; i < n; ++i)
        Append(positions, exit[size_t(i)]);
    SurfaceTriangles(g, indices, 0);
    SurfaceTriangles(g, indices, n);
    auto v = [g](int j, int k) { return int32_t(j * g + k); };
    // The first and last column, then the first and last row; one wall when they coincide.
    for (int k : {0, g - 1})
    {
        for (int j = 0; j < g; ++j)
        {
            const int32_t a = v(j, k);
            if (j + 1 < g)
                indices.insert(indices.end(), {a, a + n, v(j + 1, k) + n});
            if (j > 0)
                indices.insert(indices.end(), {a + n, a, v(j - 1, k)});
        }
        if (g == 1)
            break;
    }
    for (int j : {0, g - 1})
    {
        for (int k = 0; k < g; ++k)
        {
            const int32_t a = v(j, k);
            if (k + 1 < g)
                indices.insert(indices.end(), {a, a + n, a + n + 1});
            if (k > 0)
                indices.insert(indices.end(), {a + n, a, a - 1});
        }
        if (g == 1)
            break;
    }
}

Place Locate(const Meshes& meshes, const glm::vec3& point)
{
    float distance = 0.0f;
    int32_t crossings = 0;
    if (meshes.sample.RaycastDistinct(point, meshes.normal, meshes.tolerance, distance,
                                      crossings) &&
        crossings % 2 == 1)
    {
        const bool middle =
            distance >= 0.125f * meshes.thickness && distance <= 0.875f * meshes.thickness;
        return middle ? InMiddle : InLayer;
    }
    if (meshes.box.RaycastDistinct(point, meshes.normal, meshes.tolerance, distance, crossings) &&
        crossings % 2 == 1)
        return InBox;
    return Outside;
}

std::vector<uint8_t> LocatePoints(const Meshes& meshes, const std::vector<glm::vec3>& points)
{
    std::vector<uint8_t> places(points.size(), Outside);
    Split(points.size(), Workers(points.size()),
          [&](unsigned, size_t first, size_t last)
          {
              for (size_t i = first; i < last; ++i)
                  places[i] = Locate(meshes, points[i]);
          });
    return places;
}

Counts Classify(ProjectIO::Project project, const Region& region, const Meshes& meshes)
{
    Counts counts;
    // Only the volume holds sample voxels: what a frame reaches beyond it is not pore space.
    const glm::vec3 lo = glm::clamp(region.lo, glm::vec3(0.0f), region.extent);
    const glm::vec3 hi = glm::clamp(region.hi, glm::vec3(0.0f), region.extent);
    if (!(hi.x > lo.x && hi.y > lo.y && hi.z > lo.z))
    {
        VE_LOG_WARNING("The ray caster's frame lies outside the volume: no voxel is measured");
        return counts;
    }
    const Raster::DataType type =
        ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
    const double bytesPerVoxel = double(Raster::GetBytesPerVoxel(type));
    const int height = project.GetPyramidHeight();
    glm::vec3 s = hi - lo;
    int i = 1;
    while (double(s.x) * double(s.y) * double(s.z) * bytesPerVoxel > kBlockBytes && i <= height)
    {
        s /= 2.0f;
        ++i;
    }
    const int level = i - 1;
    const float f = float(1 << level);
    const glm::ivec3 offset(lo / f);
    const glm::ivec3 size = glm::ivec3(hi / f) - offset;
    const Raster block =
        GetCustomBlock(project, 0, height - level, glm::vec3(offset), glm::vec3(size), true);
    counts.level = level;
    if (!block.GetData())
    {
        VE_LOG_WARNING("The ray caster's voxels could not be read: no voxel is measured");
        return counts;
    }
    const glm::ivec3 got = block.GetSize();
    const size_t bytes = size_t(block.GetBytesPerVoxel());
    const Element element = ElementOf(block.GetDataType());
    const unsigned workers = Workers(size_t(got.x) * size_t(got.y) * size_t(got.z));
    std::vector<Counts> parts(workers);
    Split(size_t(got.x), workers,
          [&](unsigned w, size_t first, size_t last)
          {
              Counts& part = parts[w];
              for (size_t x = first; x < last; ++x)
                  for (int y = 0; y < got.y; ++y)
                      for (int z = 0; z < got.z; ++z)
                      {
                          // The centre of the voxel, in full-resolution voxels.
                          const glm::vec3 index =
                              (glm::vec3(offset) + glm::vec3(float(x), float(y), float(z)) + 0.5f) *
                              f;
                          const glm::vec3 p = (index - region.extent / 2.0f) * region.voxelSize;
                          const Place place = Locate(meshes, p);
                          if (place == Outside)
                              continue;
                          const double value =
                              ValueAt(block.GetScanLinePtr(y, z, true) + x * bytes, element);
                          part.sampleSum += value;
                          if (place == InMiddle)
                          {
                              if (value != 0.0)
                              {
                                  part.solidSum += value;
                                  ++part.solid;
                              }
                              else
                              {
                                  ++part.pore;
                              }
                          }
                      }
          });
    for (const Counts& part : parts)
    {
        counts.sampleSum += part.sampleSum;
        counts.solidSum += part.solidSum;
        counts.solid += part.solid;
        counts.pore += part.pore;
    }
    counts.sampleSum *= std::pow(8.0, level);
    return counts;
}
} // namespace LayerVoxels
