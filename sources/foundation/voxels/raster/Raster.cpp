#include "foundation/voxels/raster/Raster.h"

#include "foundation/memorymanagement/MemoryStatus.h"
#include "foundation/voxels/octree/OctreeLayout.h"
#include "foundation/voxels/raster/detail/RasterDetail.h"
#include "logging/Print.h"
#include "platform/FileMapping.h"
#include "platform/LargeMemory.h"
#include "qeframework/qeassert/VeAssert.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <thread>

using namespace RasterDetail;

namespace RasterDetail
{
bool BoxIsMalformed(const glm::ivec3& pos, const glm::ivec3& size, const char* message)
{
    for (int k = 0; k < 3; ++k)
    {
        if (pos[k] < 0 || size[k] < 0 || int64_t(pos[k]) + int64_t(size[k]) > INT_MAX)
        {
            VE_LOG_ERROR("%s (%d, %d, %d) + (%d, %d, %d)", message, pos.x, pos.y, pos.z, size.x,
                         size.y, size.z);
            return true;
        }
    }
    return false;
}

void ReportShortBuffer(const char* operation)
{
    VE_LOG_ERROR("%s: the raster's buffer is smaller than its type and size need.", operation);
}
} // namespace RasterDetail

namespace
{
std::shared_ptr<uint8_t[]> AllocateZeroed(uint64_t bytes)
{
    if (bytes == 0)
    {
        return nullptr;
    }
    // Large rasters are mapped from the system and given back to it whole when they
    // go: the allocator keeps such a block in the arena of the thread that freed it
    // once a first one has gone back, clears it on every reuse, and a pool of threads
    // making one large raster each holds one per thread for good.
    constexpr uint64_t kLarge = uint64_t(4) << 20;
    if (bytes >= kLarge && bytes <= SIZE_MAX)
    {
        void* mapped = Platform::AllocateLarge(size_t(bytes));
        if (!mapped)
        {
            throw std::bad_alloc();
        }
        return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(mapped), [bytes](uint8_t* q)
                                          { Platform::FreeLarge(q, size_t(bytes)); });
    }
    // calloc hands out fresh zero pages lazily: large empty rasters cost nothing
    // until they are written.
    void* p = bytes <= SIZE_MAX ? std::calloc(size_t(bytes), 1) : nullptr;
    if (!p)
    {
        throw std::bad_alloc();
    }
    return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(p), [](uint8_t* q) { std::free(q); });
}

// Files that back a live file-mapped raster of this process. A second raster on
// the same file would share its pages and delete it under the first one.
std::mutex g_mappedMutex;
std::set<std::string> g_mappedFiles;

std::string MappedFileKey(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    if (ec)
    {
        p = std::filesystem::absolute(path, ec).lexically_normal();
    }
    return ec ? path : p.string();
}

struct MappedFile
{
    Platform::FileMapping mapping;
    std::string path;
    std::string key;
};

// The value a failed mapping is reported with, as the system names it.
const void* const INVALID_HANDLE_VALUE = reinterpret_cast<const void*>(~uintptr_t(0));
} // namespace

uint64_t Raster::GetBytesPerVoxel(DataType type)
{
    static const uint64_t elementBytes[] = {1, 2, 4, 2, 4}; // by ProjectIO::DataType
    const TypeInfo info = InfoOf(type);
    return info.channels < 1 ? 0 : elementBytes[info.dataType] * uint64_t(info.channels);
}

uint64_t Raster::PaddedByteSize(DataType type, const glm::ivec3& size)
{
    if (size.x < 0 || size.y < 0 || size.z < 0)
    {
        return 0;
    }
    const uint64_t stride = (GetBytesPerVoxel(type) * uint64_t(size.x) + 3) & ~uint64_t(3);
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(stride, uint64_t(size.y), &bytes) ||
        __builtin_mul_overflow(bytes, uint64_t(size.z), &bytes))
    {
        return UINT64_MAX; // no allocation can hold it
    }
    return bytes;
}

uint64_t Raster::GetScanLineSize() const
{
    return GetBytesPerVoxel() * uint64_t(m_size.x > 0 ? m_size.x : 0);
}

uint64_t Raster::GetScanLineSizeAligned() const
{
    return (GetScanLineSize() + 3) & ~uint64_t(3);
}

uint8_t* Raster::GetScanLinePtr(int y, int z, bool aligned)
{
    if (!m_data)
    {
        return nullptr;
    }
    const uint64_t stride = aligned ? GetScanLineSizeAligned() : GetScanLineSize();
    return m_data.get() + (int64_t(z) * m_size.y + y) * int64_t(stride);
}

const uint8_t* Raster::GetScanLinePtr(int y, int z, bool aligned) const
{
    return const_cast<Raster*>(this)->GetScanLinePtr(y, z, aligned);
}

void Raster::SetData(std::shared_ptr<uint8_t[]> data, uint64_t byteSize)
{
    m_data = std::move(data);
    m_dataSize = m_data ? byteSize : 0;
}

bool Raster::Valid() const
{
    return m_dataSize != 0 && m_dataSize == PaddedByteSize(m_dataType, m_size);
}

bool Raster::HoldsPaddedRows() const
{
    const uint64_t need = PaddedByteSize(m_dataType, m_size);
    return need == 0 || (m_data && m_dataSize >= need);
}

uint64_t Raster::StrideFromByteSize() const
{
    // A buffer whose per-row byte count is not a multiple of 4 can only hold
    // packed rows (an imported raster can be such).
    if (m_size.y > 0 && m_size.z > 0 && (m_dataSize / uint64_t(m_size.y) / uint64_t(m_size.z)) % 4)
    {
        return GetScanLineSize();
    }
    return GetScanLineSizeAligned();
}

glm::ivec3 Raster::GetMask(int i)
{
    return OctreeLayout::GetChildOffset(i);
}

Raster Raster::ConstructEmpty(DataType type, const glm::ivec3& size)
{
    Raster r;
    r.m_dataType = type;
    r.m_size = size;
    r.m_dataSize = PaddedByteSize(type, size);
    r.m_data = AllocateZeroed(r.m_dataSize);
    return r;
}

Raster Raster::ConstructEmpty(const Raster& other)
{
    Raster r = other;
    r.m_dataSize = PaddedByteSize(other.m_dataType, other.m_size);
    r.m_data = AllocateZeroed(r.m_dataSize);
    return r;
}

Raster Raster::ConstructFromData(DataType type, const glm::ivec3& size,
                                 std::shared_ptr<uint8_t[]> data)
{
    Raster r;
    r.m_dataType = type;
    r.m_size = size;
    r.m_data = std::move(data);
    r.m_dataSize = r.m_data ? PaddedByteSize(type, size) : 0;
    return r;
}

Raster Raster::ConstructEmptyFileMapped(DataType type, const glm::ivec3& size,
                                        const std::string& path)
{
    Raster r;
    r.m_dataType = type;
    r.m_size = size;
    r.m_dataSize = PaddedByteSize(type, size);

    auto file = std::make_shared<MappedFile>();
    // Deleted later by its absolute name: the working folder may change meanwhile.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    file->path = ec ? path : absolute.string();
    file->key = MappedFileKey(path);
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(g_mappedMutex);
        if (!g_mappedFiles.insert(file->key).second)
        {
            error = EBUSY; // opened without sharing by a live raster
        }
    }
    if (error == 0 && r.m_dataSize == 0)
    {
        error = EINVAL; // nothing to map; leave the file system alone
    }
    else if (error == 0)
    {
        if (const Ve::Status mapped = file->mapping.Create(path, r.m_dataSize); !mapped)
        {
            // The file may have been created (and emptied) before the failure.
            error = mapped.Code();
            std::filesystem::remove(file->path, ec);
        }
    }
    if (error != 0 && error != EBUSY)
    {
        std::lock_guard<std::mutex> lock(g_mappedMutex);
        g_mappedFiles.erase(file->key);
    }
    const void* hMapFile = error == 0 ? file->mapping.Data() : nullptr;
    VEASSERT(hMapFile != NULL && hMapFile != INVALID_HANDLE_VALUE,
             "Could not create file mapping object (%d).\n", error);
    if (!hMapFile)
    {
        return Raster();
    }

    r.m_data = std::shared_ptr<uint8_t[]>(file->mapping.Data(),
                                          [file](uint8_t*)
                                          {
                                              file->mapping.Close();
                                              std::error_code ec;
                                              std::filesystem::remove(file->path, ec);
                                              std::lock_guard<std::mutex> lock(g_mappedMutex);
                                              g_mappedFiles.erase(file->key);
                                          });
    r.m_fileMapped = true;
    return r;
}

void Raster::AssignMemoryReservation(MemoryReservation r)
{
    m_memoryReservation = r.SplitOff(m_dataSize);
}

void Raster::ReleasePages(const uint8_t* address, uint64_t bytes) const
{
    if (m_fileMapped)
    {
        Platform::FileMapping::ReleaseFromWorkingSet(address, size_t(bytes));
    }
}

void Raster::ThrottleWrites() const
{
    if (m_fileMapped && GetMemoryStatus().memoryLoad >= 96)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
