#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace QeSerialisation
{
namespace
{
// The place of each transfer in the error texts; stored files and their readers'
// logs name these numbers, so they are fixed.
enum Line : int
{
    kWriteByteUnsigned = 54,
    kWriteByteSigned = 62,
    kWriteByteChar = 70,
    kWriteInt = 78,
    kWriteUInt = 86,
    kWriteInt16 = 94,
    kWriteUInt16 = 102,
    kWriteInt64 = 110,
    kWriteUInt64 = 118,
    kWriteFloat = 126,
    kWriteDouble = 134,
    kWriteBool = 142,
    kReadStringLength = 152,
    kReadStringBytes = 159,
    kReadByteSigned = 167,
    kReadByteUnsigned = 175,
    kReadByteChar = 183,
    kReadInt = 191,
    kReadUInt = 199,
    kReadUInt16 = 215,
    kReadInt64 = 223,
    kReadUInt64 = 231,
    kReadFloat = 239,
    kReadDouble = 247,
    kReadBool = 255,
    // The bulk bytes of an embedded file.
    kWriteFile = 263,
    kReadFile = 271,
};

// Claims above this many bytes are checked against what the stream still holds
// before anything is allocated for them.
constexpr size_t kTrustedLength = 1 << 16;
// Bulk copies between two files move this much at a time.
constexpr size_t kCopyChunk = 1 << 20;

template <typename T> void Put(Serialiser& s, T value, const char* operation, int line)
{
    if (!s.m_file.Write(reinterpret_cast<const char*>(&value), sizeof(T)))
    {
        ThrowIOError(operation, line);
    }
}

template <typename T> void Get(Serialiser& s, T& value, const char* operation, int line)
{
    if (!s.m_file.Read(reinterpret_cast<char*>(&value), sizeof(T)))
    {
        ThrowIOError(operation, line);
    }
}

size_t Remaining(const Qe::FileHandle& file)
{
    const size_t size = file.GetSize();
    const size_t position = file.Tell();
    return position < size ? size - position : 0;
}

// A string length that the stream cannot hold fails like the read of its
// bytes would, without allocating for it first.
void CheckStringLength(Serialiser& s, int32_t length, const char* operation, int line)
{
    if (length > 0 && static_cast<size_t>(length) > kTrustedLength &&
        static_cast<size_t>(length) > Remaining(s.m_file))
    {
        s.m_file.Seek(s.m_file.GetSize());
        ThrowIOError(operation, line);
    }
}
} // namespace

void ThrowIOError(const char* operation, int line)
{
    throw std::runtime_error(std::string("IO Error. Failed on ") + operation +
                             " in QeSerialisation.h line " + std::to_string(line));
}

void Serialiser::WriteByte(uint8_t value)
{
    Put(*this, value, "WriteByte", kWriteByteUnsigned);
}
void Serialiser::WriteByte(int8_t value)
{
    Put(*this, value, "WriteByte", kWriteByteSigned);
}
void Serialiser::WriteByte(char value)
{
    Put(*this, value, "WriteByte", kWriteByteChar);
}
void Serialiser::WriteInt(int32_t value)
{
    Put(*this, value, "WriteInt", kWriteInt);
}
void Serialiser::WriteUInt(uint32_t value)
{
    Put(*this, value, "WriteUInt", kWriteUInt);
}
void Serialiser::WriteInt16(int16_t value)
{
    Put(*this, value, "WriteInt16", kWriteInt16);
}
void Serialiser::WriteUInt16(uint16_t value)
{
    Put(*this, value, "WriteUInt16", kWriteUInt16);
}
void Serialiser::WriteInt64(int64_t value)
{
    Put(*this, value, "WriteInt64", kWriteInt64);
}
void Serialiser::WriteUInt64(uint64_t value)
{
    Put(*this, value, "WriteUInt64", kWriteUInt64);
}
void Serialiser::WriteFloat(float value)
{
    Put(*this, value, "WriteFloat", kWriteFloat);
}
void Serialiser::WriteDouble(double value)
{
    Put(*this, value, "WriteDouble", kWriteDouble);
}

void Serialiser::WriteBool(bool value)
{
    Put(*this, uint8_t(value ? 1 : 0), "WriteBool", kWriteBool);
}

void Serialiser::ReadByte(int8_t& value)
{
    Get(*this, value, "ReadByte", kReadByteSigned);
}
void Serialiser::ReadByte(uint8_t& value)
{
    Get(*this, value, "ReadByte", kReadByteUnsigned);
}
void Serialiser::ReadByte(char& value)
{
    Get(*this, value, "ReadByte", kReadByteChar);
}
void Serialiser::ReadInt(int32_t& value)
{
    Get(*this, value, "ReadInt", kReadInt);
}
void Serialiser::ReadUInt(uint32_t& value)
{
    Get(*this, value, "ReadUInt", kReadUInt);
}
void Serialiser::ReadUInt16(uint16_t& value)
{
    Get(*this, value, "ReadUInt16", kReadUInt16);
}
void Serialiser::ReadInt64(int64_t& value)
{
    Get(*this, value, "ReadInt64", kReadInt64);
}
void Serialiser::ReadUInt64(uint64_t& value)
{
    Get(*this, value, "ReadUInt64", kReadUInt64);
}
void Serialiser::ReadFloat(float& value)
{
    Get(*this, value, "ReadFloat", kReadFloat);
}
void Serialiser::ReadDouble(double& value)
{
    Get(*this, value, "ReadDouble", kReadDouble);
}

void Serialiser::ReadBool(bool& value)
{
    // Any stored byte other than 0 is true; a bool must hold nothing else.
    uint8_t byte = 0;
    Get(*this, byte, "ReadBool", kReadBool);
    value = byte != 0;
}

void Serialiser::Read(std::string& value)
{
    int32_t length = 0;
    Get(*this, length, "ReadInt", kReadStringLength);
    CheckStringLength(*this, length, "Read", kReadStringBytes);
    value.resize(static_cast<size_t>(length)); // a negative length fails here
    if (length > 0 && !m_file.Read(value.data(), value.size()))
    {
        ThrowIOError("Read", kReadStringBytes);
    }
}

void WriteString(Serialiser& s, const std::string& value)
{
    s.WriteInt(static_cast<int32_t>(value.size()));
    for (const char c : value)
    {
        s.WriteByte(c);
    }
}

void ReadString(Serialiser& s, std::string& value)
{
    int32_t length = 0;
    s.ReadInt(length);
    CheckStringLength(s, length, "ReadByte", kReadByteChar);
    value.resize(static_cast<size_t>(length)); // a negative length fails here
    for (char& c : value)
    {
        s.ReadByte(c);
    }
}

namespace
{
template <typename T> void Transfer(Serialiser& s, T& value)
{
    if (s.m_writing)
    {
        if constexpr (std::is_same_v<T, bool>)
            s.WriteBool(value);
        else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, int8_t> ||
                           std::is_same_v<T, uint8_t>)
            s.WriteByte(value);
        else if constexpr (std::is_same_v<T, uint16_t>)
            s.WriteUInt16(value);
        else if constexpr (std::is_same_v<T, int32_t>)
            s.WriteInt(value);
        else if constexpr (std::is_same_v<T, uint32_t>)
            s.WriteUInt(value);
        else if constexpr (std::is_same_v<T, int64_t>)
            s.WriteInt64(value);
        else if constexpr (std::is_same_v<T, uint64_t>)
            s.WriteUInt64(value);
        else if constexpr (std::is_same_v<T, float>)
            s.WriteFloat(value);
        else
            s.WriteDouble(value);
    }
    else
    {
        if constexpr (std::is_same_v<T, bool>)
            s.ReadBool(value);
        else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, int8_t> ||
                           std::is_same_v<T, uint8_t>)
            s.ReadByte(value);
        else if constexpr (std::is_same_v<T, uint16_t>)
            s.ReadUInt16(value);
        else if constexpr (std::is_same_v<T, int32_t>)
            s.ReadInt(value);
        else if constexpr (std::is_same_v<T, uint32_t>)
            s.ReadUInt(value);
        else if constexpr (std::is_same_v<T, int64_t>)
            s.ReadInt64(value);
        else if constexpr (std::is_same_v<T, uint64_t>)
            s.ReadUInt64(value);
        else if constexpr (std::is_same_v<T, float>)
            s.ReadFloat(value);
        else
            s.ReadDouble(value);
    }
}
} // namespace

void Serialise(Serialiser& s, bool& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, char& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, int8_t& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, uint8_t& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, uint16_t& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, int32_t& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, uint32_t& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, int64_t& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, uint64_t& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, float& value)
{
    Transfer(s, value);
}
void Serialise(Serialiser& s, double& value)
{
    Transfer(s, value);
}

void Serialise(Serialiser& s, std::string& value)
{
    if (s.m_writing)
    {
        WriteString(s, value);
    }
    else
    {
        s.Read(value);
    }
}

void Serialise(Serialiser& s, Qe::FileHandle& value)
{
    uint64_t count = s.m_reading ? 0 : value.GetSize();
    Serialise(s, count);
    if (count == 0)
    {
        return;
    }
    value.Seek(0);
    if (s.m_reading)
    {
        if (const char* bytes = s.m_file.GetPointerConst())
        {
            const size_t position = s.m_file.Tell();
            if (count > Remaining(s.m_file))
            {
                ThrowIOError("ReadFile", kReadFile);
            }
            if (!value.Write(bytes + position, static_cast<size_t>(count)))
            {
                ThrowIOError("ReadFile", kReadFile);
            }
            s.m_file.Seek(position + static_cast<size_t>(count));
            return;
        }
        std::unique_ptr<char[]> buffer(new char[std::min<uint64_t>(count, kCopyChunk)]);
        for (uint64_t left = count; left > 0;)
        {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kCopyChunk));
            if (!s.m_file.Read(buffer.get(), chunk) || !value.Write(buffer.get(), chunk))
            {
                ThrowIOError("ReadFile", kReadFile);
            }
            left -= chunk;
        }
        return;
    }
    if (const char* bytes = value.GetPointerConst())
    {
        if (!s.m_file.Write(bytes, static_cast<size_t>(count)))
        {
            ThrowIOError("WriteFile", kWriteFile);
        }
        return;
    }
    std::unique_ptr<char[]> buffer(new char[std::min<uint64_t>(count, kCopyChunk)]);
    for (uint64_t left = count; left > 0;)
    {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kCopyChunk));
        if (!value.Read(buffer.get(), chunk) || !s.m_file.Write(buffer.get(), chunk))
        {
            ThrowIOError("WriteFile", kWriteFile);
        }
        left -= chunk;
    }
}

void WriteByte(Qe::FileHandle file, char value)
{
    Serialiser(file, true).WriteByte(value);
}
void WriteBool(Qe::FileHandle file, bool value)
{
    Serialiser(file, true).WriteBool(value);
}
void WriteInt16(Qe::FileHandle file, int16_t value)
{
    Serialiser(file, true).WriteInt16(value);
}
void WriteUInt16(Qe::FileHandle file, uint16_t value)
{
    Serialiser(file, true).WriteUInt16(value);
}
void WriteInt(Qe::FileHandle file, int32_t value)
{
    Serialiser(file, true).WriteInt(value);
}
void WriteUInt(Qe::FileHandle file, uint32_t value)
{
    Serialiser(file, true).WriteUInt(value);
}
void WriteInt64(Qe::FileHandle file, int64_t value)
{
    Serialiser(file, true).WriteInt64(value);
}
void WriteUInt64(Qe::FileHandle file, uint64_t value)
{
    Serialiser(file, true).WriteUInt64(value);
}
void WriteFloat(Qe::FileHandle file, float value)
{
    Serialiser(file, true).WriteFloat(value);
}
void WriteDouble(Qe::FileHandle file, double value)
{
    Serialiser(file, true).WriteDouble(value);
}

void ReadByte(Qe::FileHandle file, char& value)
{
    Serialiser(file, false).ReadByte(value);
}
void ReadBool(Qe::FileHandle file, bool& value)
{
    Serialiser(file, false).ReadBool(value);
}
void ReadUInt16(Qe::FileHandle file, uint16_t& value)
{
    Serialiser(file, false).ReadUInt16(value);
}
void ReadInt(Qe::FileHandle file, int32_t& value)
{
    Serialiser(file, false).ReadInt(value);
}
void ReadUInt(Qe::FileHandle file, uint32_t& value)
{
    Serialiser(file, false).ReadUInt(value);
}
void ReadInt64(Qe::FileHandle file, int64_t& value)
{
    Serialiser(file, false).ReadInt64(value);
}
void ReadUInt64(Qe::FileHandle file, uint64_t& value)
{
    Serialiser(file, false).ReadUInt64(value);
}
void ReadFloat(Qe::FileHandle file, float& value)
{
    Serialiser(file, false).ReadFloat(value);
}
void ReadDouble(Qe::FileHandle file, double& value)
{
    Serialiser(file, false).ReadDouble(value);
}

void WriteString(Qe::FileHandle file, const std::string& value)
{
    Serialiser s(std::move(file), true);
    WriteString(s, value);
}

std::string ReadString(Qe::FileHandle file)
{
    Serialiser s(std::move(file), false);
    std::string value;
    ReadString(s, value);
    return value;
}

void WriteStringVector(Qe::FileHandle file, const std::vector<std::string>& value)
{
    Write(std::move(file), value);
}

void ReadStringVector(Qe::FileHandle file, std::vector<std::string>& value)
{
    value.clear();
    Read(std::move(file), value);
}

void WriteIVec2(Qe::FileHandle file, const glm::ivec2& value)
{
    Write(std::move(file), value);
}
void ReadIVec2(Qe::FileHandle file, glm::ivec2& value)
{
    Read(std::move(file), value);
}
void WriteIVec4(Qe::FileHandle file, const glm::ivec4& value)
{
    Write(std::move(file), value);
}
void ReadIVec4(Qe::FileHandle file, glm::ivec4& value)
{
    Read(std::move(file), value);
}
} // namespace QeSerialisation
