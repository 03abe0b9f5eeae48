#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/IFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Qe
{
// A copyable handle on a shared file object, with typed little-endian reads and
// writes and the compressed block form. Copies share the one object and with it
// one position, so a file is used by one thread at a time; the object closes when
// the last handle lets go. Nothing throws: failures come back as false.
//
// An empty handle (default-constructed or closed) is not Valid; its other calls
// do nothing and report failure (false, 0 or null).
class VE_API FileHandle
{
public:
    FileHandle() = default;
    // The handle shares `file` from now on with its copies.
    FileHandle(std::unique_ptr<IFile> file, std::filesystem::path path);

    bool Open(const std::filesystem::path& path, IFile::MODE mode);
    bool Valid() const;
    const std::filesystem::path& GetPath() const { return m_path; }
    // Lets go of this handle's share of the file object.
    void Close();

    void Seek(size_t position) const;
    size_t Tell() const;
    size_t GetSize() const;
    bool Read(char* destination, size_t length, size_t* count = nullptr) const;
    // The whole file as text (empty for an empty handle); the position is kept.
    std::string ReadAllText() const;
    bool Write(const wchar_t* data, size_t length);
    bool Write(const char* data, size_t length);
    void Flush();
    char* GetPointer();
    const char* GetPointerConst() const;

    // The file object itself (null in an empty handle).
    const IFilePtr& GetFile() const { return m_file; }

    // Values in little-endian byte order at their exact width; each result is
    // that of the underlying Read or Write.
    bool ReadBool(bool& value) const;
    bool ReadByte(int8_t& value) const;
    bool ReadInt16(int16_t& value) const;
    bool ReadUInt16(uint16_t& value) const;
    bool ReadInt(int32_t& value) const;
    bool ReadUInt(uint32_t& value) const;
    bool ReadInt64(int64_t& value) const;
    bool ReadUInt64(uint64_t& value) const;
    bool ReadFloat(float& value) const;
    bool ReadDouble(double& value) const;

    // WriteBool writes one byte, 1 or 0.
    bool WriteBool(bool value);
    bool WriteByte(int8_t value);
    bool WriteInt16(int16_t value);
    bool WriteUInt16(uint16_t value);
    bool WriteInt(int32_t value);
    bool WriteUInt(uint32_t value);
    bool WriteInt64(int64_t value);
    bool WriteUInt64(uint64_t value);
    bool WriteFloat(float value);
    bool WriteDouble(double value);

    // A signed 32-bit length, then that many bytes; false for a negative length.
    bool ReadString(std::string& value) const;
    // The text-output call: the bytes only, with no length and no terminator, so
    // it is not the inverse of ReadString.
    bool WriteString(const std::string& value);

    // The compressed block: int32 n followed by n bytes of an LZ4 block, or -1
    // followed by the size raw bytes when compression would not shrink them.
    // size is always the uncompressed size, known to the caller from its own
    // records, and must be below LZ4_MAX_INPUT_SIZE (0x7E000000).
    bool WriteCompressed(const char* data, size_t size);
    // Fills exactly size bytes of destination. count receives the stored bytes
    // consumed: n for a compressed block, the bytes read for a raw one. False
    // for a short read or a block that does not decode to size bytes.
    bool ReadCompressed(char* destination, size_t size, size_t* count = nullptr) const;

private:
    IFilePtr m_file;
    std::filesystem::path m_path;
};
} // namespace Qe
