// Builds a volume in memory and reports what the engine did with it: a 16-bit
// synthetic volume is taken from a memory budget, halved level by level as the
// octree's coarser levels are, and converted to 8-bit and float voxels.
#include "foundation/memorymanagement/MemoryReserver.h"
#include "foundation/memorymanagement/MemoryStatus.h"
#include "foundation/voxels/raster/Raster.h"
#include "logging/Print.h"
#include "qeframework/qetime/GetMilliseconds.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <glm/vector_relational.hpp>

static void ConsoleSink(const char* format, va_list args)
{
    std::vfprintf(stdout, format, args);
}

namespace
{
double MegaBytes(uint64_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

double MegaBytesPerSecond(uint64_t bytes, int64_t ms)
{
    return MegaBytes(bytes) * 1000.0 / double(ms > 0 ? ms : 1);
}

template <class T> T VoxelAt(const Raster& r, int x, int y, int z)
{
    T v;
    std::memcpy(&v, r.GetScanLinePtr(y, z, true) + r.GetBytesPerVoxel() * uint64_t(x), sizeof(T));
    return v;
}

// Concentric shells around the centre on a gentle ramp along z: smooth enough
// for the halved levels to stay recognisable.
void FillShells(Raster& volume)
{
    const glm::ivec3 n = volume.GetSize();
    for (int z = 0; z < n.z; ++z)
    {
        for (int y = 0; y < n.y; ++y)
        {
            uint8_t* row = volume.GetScanLinePtr(y, z, true);
            for (int x = 0; x < n.x; ++x)
            {
                const int dx = x - n.x / 2, dy = y - n.y / 2, dz = z - n.z / 2;
                const uint32_t d2 = uint32_t(dx * dx + dy * dy + dz * dz);
                const uint16_t v = uint16_t(((d2 >> 6) & 1 ? 40000 : 8000) + z * 64);
                std::memcpy(row + 2 * x, &v, 2);
            }
        }
    }
}
} // namespace

int main()
{
    LoggingFunc = &ConsoleSink;
    const glm::ivec3 size(256, 256, 256);

    const MemoryStatus machine = GetMemoryStatus();
    MemoryReserver budget([] {}, [] {});
    budget.SetLimit(size_t(machine.availablePhysical / 2));
    Print(LogLevel::Info, "Memory: %.0f MB of %.0f MB free (load %llu%%); voxel budget %.0f MB.",
          MegaBytes(machine.availablePhysical), MegaBytes(machine.totalPhysical),
          (unsigned long long)machine.memoryLoad, MegaBytes(budget.GetLimit()));

    int64_t start = GetMilliseconds();
    Raster volume = Raster::ConstructEmpty(Raster::R16, size);
    volume.AssignMemoryReservation(budget.MakeAReservation(volume.GetDataSize()));
    FillShells(volume);
    int64_t ms = GetMilliseconds() - start;
    Print(LogLevel::Info,
          "Built a %dx%dx%d R16 volume (%.1f MB, budget in use %.1f MB) in %lld ms.", size.x,
          size.y, size.z, MegaBytes(volume.GetDataSize()), MegaBytes(budget.GetUsed()),
          (long long)ms);

    // Level 0 is the full volume; every further level halves each axis.
    Raster level = volume;
    int64_t pyramidMs = 0;
    uint64_t pyramidInput = 0;
    for (int l = 1; glm::all(glm::greaterThan(level.GetSize(), glm::ivec3(1))); ++l)
    {
        start = GetMilliseconds();
        const Raster half = level.DownSample2X();
        ms = GetMilliseconds() - start;
        pyramidMs += ms;
        pyramidInput += level.GetDataSize();
        const glm::ivec3 h = half.GetSize();
        Print(LogLevel::Info, "Level %d: %dx%dx%d R16, %.3f MB, centre voxel %u, in %lld ms.", l,
              h.x, h.y, h.z, MegaBytes(half.GetDataSize()),
              unsigned(VoxelAt<uint16_t>(half, h.x / 2, h.y / 2, h.z / 2)), (long long)ms);
        level = half;
    }
    Print(LogLevel::Info, "Pyramid down to one voxel (value %u) in %lld ms (%.0f MB/s of input).",
          unsigned(VoxelAt<uint16_t>(level, 0, 0, 0)), (long long)pyramidMs,
          MegaBytesPerSecond(pyramidInput, pyramidMs));

    start = GetMilliseconds();
    const Raster bytes = volume.ConvertTo8Bit();
    ms = GetMilliseconds() - start;
    Print(LogLevel::Info,
          "Converted to 8-bit (high bytes): %.1f MB in %lld ms (%.0f MB/s); voxel (0,0,0) %u -> "
          "%u.",
          MegaBytes(bytes.GetDataSize()), (long long)ms,
          MegaBytesPerSecond(volume.GetDataSize(), ms),
          unsigned(VoxelAt<uint16_t>(volume, 0, 0, 0)), unsigned(VoxelAt<uint8_t>(bytes, 0, 0, 0)));

    start = GetMilliseconds();
    const Raster floats = volume.ConvertToFloat();
    ms = GetMilliseconds() - start;
    Print(LogLevel::Info,
          "Converted to float (0..1): %.1f MB in %lld ms (%.0f MB/s); voxel (0,0,0) -> %.6f.",
          MegaBytes(floats.GetDataSize()), (long long)ms,
          MegaBytesPerSecond(volume.GetDataSize(), ms), double(VoxelAt<float>(floats, 0, 0, 0)));

    // The conversions built like the volume share its reservation handle: the
    // budget keeps the volume's bytes until all of them are gone.
    level = Raster();
    volume = Raster();
    Print(LogLevel::Info, "Volume dropped; budget in use %.1f MB while its conversions live.",
          MegaBytes(budget.GetUsed()));
    return 0;
}
