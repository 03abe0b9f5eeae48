#include "foundation/voxels/raster/Raster.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdlib>
#include <filesystem>
#include <lz4.h>
#include <memory>
#include <new>
#include <system_error>

namespace
{
constexpr size_t kHeaderBytes = 20; // type, x, y, z, byte count

// No LZ4 block decodes to more than 255 bytes per stored byte (a match length
// grows by at most 255 per extension byte); the slack covers the fixed parts
// of a tiny block.
uint64_t MostBytesFrom(uint64_t storedBytes)
{
    return (storedBytes + 1) * 256;
}

bool IsKnownType(int32_t type)
{
    return type >= Raster::R8 && type <= Raster::RGBAHF;
}

void ReportDamaged(const std::string& path, const char* why)
{
    VE_LOG_ERROR("Raster file %s is damaged: %s", path.c_str(), why);
}
} // namespace

void Raster::Export(const std::string& path) const
{
    const std::filesystem::path target(path);
    const std::filesystem::path temporary(path + ".tmp");
    Qe::FileHandle file(std::make_unique<Qe::CFile>(temporary, Qe::IFile::FILE_WRITE), temporary);
    if (!file.Valid())
    {
        VE_LOG_ERROR("Could not write the raster file %s", temporary.string().c_str());
        return;
    }
    // The header keeps the low 32 bits of the byte size; the block itself is
    // refused by the file layer long before the size needs more.
    const char empty = 0;
    const char* bytes = m_data ? reinterpret_cast<const char*>(m_data.get()) : &empty;
    bool written = file.WriteInt(m_dataType) && file.WriteInt(m_size.x) &&
                   file.WriteInt(m_size.y) && file.WriteInt(m_size.z) &&
                   file.WriteUInt(static_cast<uint32_t>(m_dataSize)) &&
                   file.WriteCompressed(bytes, static_cast<size_t>(m_dataSize));
    const size_t length = file.Tell();
    file.Flush();
    file.Close();

    std::error_code ec;
    if (written)
    {
        // Buffered bytes that could not be stored (a full disk) only show now.
        written = std::filesystem::file_size(temporary, ec) == length && !ec;
    }
    if (written)
    {
        // Replaces an earlier export under the same name in one step.
        std::filesystem::rename(temporary, target, ec);
        written = !ec;
    }
    if (!written)
    {
        std::filesystem::remove(temporary, ec);
        VE_LOG_ERROR("Could not write the raster file %s", path.c_str());
    }
}

void Raster::Import(const std::string& path)
{
    const std::filesystem::path source(path);
    Qe::FileHandle file(std::make_unique<Qe::CFile>(source, Qe::IFile::FILE_READ), source);
    if (!file.Valid())
    {
        return;
    }
    const size_t fileSize = file.GetSize();
    int32_t type = 0;
    glm::ivec3 size(0);
    uint32_t byteCount = 0;
    if (!file.ReadInt(type) || !file.ReadInt(size.x) || !file.ReadInt(size.y) ||
        !file.ReadInt(size.z) || !file.ReadUInt(byteCount))
    {
        ReportDamaged(path, "the header is cut short");
        return;
    }
    if (!IsKnownType(type) || size.x < 0 || size.y < 0 || size.z < 0)
    {
        ReportDamaged(path, "no voxel type or size of that kind exists");
        return;
    }
    if (byteCount >= LZ4_MAX_INPUT_SIZE)
    {
        ReportDamaged(path, "the byte count is beyond what a raster file can hold");
        return;
    }

    // The claimed byte count must fit what the block can give before anything
    // is allocated for it.
    int32_t stored = 0;
    if (!file.ReadInt(stored))
    {
        ReportDamaged(path, "the voxel block is missing");
        return;
    }
    const uint64_t left = fileSize - kHeaderBytes - sizeof(int32_t);
    const bool fits = stored <= 0 ? byteCount <= left
                                  : uint64_t(stored) <= left &&
                                        stored <= LZ4_compressBound(int(byteCount)) &&
                                        byteCount <= MostBytesFrom(uint64_t(stored));
    if (!fits)
    {
        ReportDamaged(path, "the voxel block is shorter than its byte count");
        return;
    }
    file.Seek(kHeaderBytes);

    std::shared_ptr<uint8_t[]> data;
    char none = 0;
    char* destination = &none;
    if (byteCount > 0)
    {
        void* p = std::malloc(byteCount);
        if (!p)
        {
            throw std::bad_alloc();
        }
        data.reset(static_cast<uint8_t*>(p), [](uint8_t* q) { std::free(q); });
        destination = reinterpret_cast<char*>(data.get());
    }
    if (!file.ReadCompressed(destination, byteCount))
    {
        ReportDamaged(path, "the voxel block does not decode");
        return;
    }

    m_dataType = static_cast<DataType>(type);
    m_size = size;
    m_data = std::move(data);
    m_dataSize = byteCount;
}
