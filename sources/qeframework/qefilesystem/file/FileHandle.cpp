#include "qeframework/qefilesystem/file/FileHandle.h"

#include "qeframework/qeassert/VeAssert.h"

#include <bit>
#include <lz4.h>
#include <lz4hc.h>
#include <memory>

static_assert(std::endian::native == std::endian::little,
              "stored values are the machine's bytes, which must be little-endian");

namespace Qe
{
namespace
{
template <typename T> bool ReadValue(const FileHandle& file, T& value)
{
    return file.Read(reinterpret_cast<char*>(&value), sizeof(T));
}

template <typename T> bool WriteValue(FileHandle& file, T value)
{
    return file.Write(reinterpret_cast<const char*>(&value), sizeof(T));
}

constexpr int kHighCompressionLevel = 9;
} // namespace

FileHandle::FileHandle(std::unique_ptr<IFile> file, std::filesystem::path path)
    : m_file(std::move(file)), m_path(std::move(path))
{
}

bool FileHandle::Open(const std::filesystem::path& path, IFile::MODE mode)
{
    return m_file && m_file->Open(path, mode);
}

bool FileHandle::Valid() const
{
    return m_file && m_file->Valid();
}

void FileHandle::Close()
{
    m_file.reset();
}

void FileHandle::Seek(size_t position) const
{
    if (m_file)
    {
        m_file->Seek(position);
    }
}

size_t FileHandle::Tell() const
{
    return m_file ? m_file->Tell() : 0;
}

size_t FileHandle::GetSize() const
{
    return m_file ? m_file->GetSize() : 0;
}

std::string FileHandle::ReadAllText() const
{
    if (!Valid())
        return std::string();
    const size_t position = Tell();
    std::string text(GetSize(), '\0');
    Seek(0);
    size_t count = 0;
    Read(text.data(), text.size(), &count);
    text.resize(count);
    Seek(position);
    return text;
}

bool FileHandle::Read(char* destination, size_t length, size_t* count) const
{
    if (!m_file)
    {
        if (count)
        {
            *count = 0;
        }
        return false;
    }
    return m_file->Read(destination, length, count);
}

bool FileHandle::Write(const wchar_t* data, size_t length)
{
    return m_file && m_file->Write(data, length);
}

bool FileHandle::Write(const char* data, size_t length)
{
    return m_file && m_file->Write(data, length);
}

void FileHandle::Flush()
{
    if (m_file)
    {
        m_file->Flush();
    }
}

char* FileHandle::GetPointer()
{
    return m_file ? m_file->GetPointer() : nullptr;
}

const char* FileHandle::GetPointerConst() const
{
    return m_file ? m_file->GetPointerConst() : nullptr;
}

bool FileHandle::ReadBool(bool& value) const
{
    // Any stored byte other than 0 counts as true; a bool must never hold another value.
    uint8_t byte = 0;
    const bool ok = ReadValue(*this, byte);
    value = byte != 0;
    return ok;
}

bool FileHandle::ReadByte(int8_t& value) const
{
    return ReadValue(*this, value);
}
bool FileHandle::ReadInt16(int16_t& value) const
{
    return ReadValue(*this, value);
}
bool FileHandle::ReadUInt16(uint16_t& value) const
{
    return ReadValue(*this, value);
}
bool FileHandle::ReadInt(int32_t& value) const
{
    return ReadValue(*this, value);
}
bool FileHandle::ReadUInt(uint32_t& value) const
{
    return ReadValue(*this, value);
}
bool FileHandle::ReadInt64(int64_t& value) const
{
    return ReadValue(*this, value);
}
bool FileHandle::ReadUInt64(uint64_t& value) const
{
    return ReadValue(*this, value);
}
bool FileHandle::ReadFloat(float& value) const
{
    return ReadValue(*this, value);
}
bool FileHandle::ReadDouble(double& value) const
{
    return ReadValue(*this, value);
}

bool FileHandle::WriteBool(bool value)
{
    return WriteValue(*this, uint8_t(value ? 1 : 0));
}
bool FileHandle::WriteByte(int8_t value)
{
    return WriteValue(*this, value);
}
bool FileHandle::WriteInt16(int16_t value)
{
    return WriteValue(*this, value);
}
bool FileHandle::WriteUInt16(uint16_t value)
{
    return WriteValue(*this, value);
}
bool FileHandle::WriteInt(int32_t value)
{
    return WriteValue(*this, value);
}
bool FileHandle::WriteUInt(uint32_t value)
{
    return WriteValue(*this, value);
}
bool FileHandle::WriteInt64(int64_t value)
{
    return WriteValue(*this, value);
}
bool FileHandle::WriteUInt64(uint64_t value)
{
    return WriteValue(*this, value);
}
bool FileHandle::WriteFloat(float value)
{
    return WriteValue(*this, value);
}
bool FileHandle::WriteDouble(double value)
{
    return WriteValue(*this, value);
}

bool FileHandle::ReadString(std::string& value) const
{
    int32_t length = 0;
    if (!ReadInt(length) || length < 0)
    {
        return false;
    }
    // A length beyond the bytes left is a damaged record: refuse it rather than
    // allocate whatever it claims.
    const size_t position = Tell();
    const size_t size = GetSize();
    if (position > size || static_cast<size_t>(length) > size - position)
    {
        return false;
    }
    value.resize(static_cast<size_t>(length));
    return Read(value.data(), value.size());
}

bool FileHandle::WriteString(const std::string& value)
{
    return Write(value.data(), value.size());
}

bool FileHandle::WriteCompressed(const char* data, size_t size)
{
    VEASSERT(size < LZ4_MAX_INPUT_SIZE, "Block of %zu bytes is too large to compress", size);
    if (size >= LZ4_MAX_INPUT_SIZE)
    {
        return false;
    }
    const int sourceSize = static_cast<int>(size);
    const int capacity = LZ4_compressBound(sourceSize) + 4;
    std::unique_ptr<char[]> scratch(new char[capacity]);
    const int compressed =
        LZ4_compress_HC(data, scratch.get(), sourceSize, capacity, kHighCompressionLevel);
    if (compressed > 0 && compressed < sourceSize)
    {
        WriteInt(compressed);
        return Write(scratch.get(), static_cast<size_t>(compressed));
    }
    WriteInt(-1);
    return Write(data, size);
}

bool FileHandle::ReadCompressed(char* destination, size_t size, size_t* count) const
{
    VEASSERT(size < LZ4_MAX_INPUT_SIZE, "Block of %zu bytes is too large to decompress", size);
    if (size >= LZ4_MAX_INPUT_SIZE)
    {
        return false;
    }
    int32_t compressedSize = -1;
    ReadInt(compressedSize);
    if (compressedSize <= 0)
    {
        return Read(destination, size, count);
    }
    // uncompressedSize counts the stored bytes that decoded into exactly size bytes
    // (-1 when they did not). No sound block is longer than LZ4's bound for size,
    // so a longer claim is taken as damage without allocating for it.
    int uncompressedSize = -1;
    if (compressedSize <= LZ4_compressBound(static_cast<int>(size)))
    {
        std::unique_ptr<char[]> block(new char[compressedSize]);
        if (!Read(block.get(), static_cast<size_t>(compressedSize)))
        {
            return false;
        }
        const int produced =
            LZ4_decompress_safe(block.get(), destination, compressedSize, static_cast<int>(size));
        if (produced == static_cast<int>(size))
        {
            uncompressedSize = compressedSize;
        }
    }
    VEASSERT(uncompressedSize == compressedSize, "Corrupt compressed block of %d bytes",
             compressedSize);
    if (uncompressedSize != compressedSize)
    {
        return false;
    }
    if (count)
    {
        *count = static_cast<size_t>(compressedSize);
    }
    return true;
}
} // namespace Qe
