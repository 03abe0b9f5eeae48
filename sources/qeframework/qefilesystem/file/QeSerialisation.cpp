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

// Moves count bytes from one file to the other through a bounded buffer.
void CopyInChunks(Qe::FileHandle& from, Qe::FileHandle& to, uint64_t count, const char* operation,
                  int line)
{
    std::unique_ptr<char[]> buffer(new char[std::min<uint64_t>(count, kCopyChunk)]);
    for (uint64_t left = count; left > 0;)
    {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kCopyChunk));
        if (!from.Read(buffer.get(), chunk) || !to.Write(buffer.get(), chunk))
        {
            ThrowIOError(operation, line);
        }
        left -= chunk;
    }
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

// Each fixed-size transfer names itself and its place in the error text.
#define QE_SERIALISER_TRANSFER(Name, Type, Line, Call)                                             \
    void Serialiser::Name(Type value)                                                              \
    {                                                                                              \
        Call(*this, value, #Name, Line);                                                           \
    }
QE_SERIALISER_TRANSFER(WriteByte, uint8_t, kWriteByteUnsigned, Put)
QE_SERIALISER_TRANSFER(WriteByte, int8_t, kWriteByteSigned, Put)
QE_SERIALISER_TRANSFER(WriteByte, char, kWriteByteChar, Put)
QE_SERIALISER_TRANSFER(WriteInt, int32_t, kWriteInt, Put)
QE_SERIALISER_TRANSFER(WriteUInt, uint32_t, kWriteUInt, Put)
QE_SERIALISER_TRANSFER(WriteInt16, int16_t, kWriteInt16, Put)
QE_SERIALISER_TRANSFER(WriteUInt16, uint16_t, kWriteUInt16, Put)
QE_SERIALISER_TRANSFER(WriteInt64, int64_t, kWriteInt64, Put)
QE_SERIALISER_TRANSFER(WriteUInt64, uint64_t, kWriteUInt64, Put)
QE_SERIALISER_TRANSFER(WriteFloat, float, kWriteFloat, Put)
QE_SERIALISER_TRANSFER(WriteDouble, double, kWriteDouble, Put)
QE_SERIALISER_TRANSFER(ReadByte, int8_t&, kReadByteSigned, Get)
QE_SERIALISER_TRANSFER(ReadByte, uint8_t&, kReadByteUnsigned, Get)
QE_SERIALISER_TRANSFER(ReadByte, char&, kReadByteChar, Get)
QE_SERIALISER_TRANSFER(ReadInt, int32_t&, kReadInt, Get)
QE_SERIALISER_TRANSFER(ReadUInt, uint32_t&, kReadUInt, Get)
QE_SERIALISER_TRANSFER(ReadUInt16, uint16_t&, kReadUInt16, Get)
QE_SERIALISER_TRANSFER(ReadInt64, int64_t&, kReadInt64, Get)
QE_SERIALISER_TRANSFER(ReadUInt64, uint64_t&, kReadUInt64, Get)
QE_SERIALISER_TRANSFER(ReadFloat, float&, kReadFloat, Get)
QE_SERIALISER_TRANSFER(ReadDouble, double&, kReadDouble, Get)
#undef QE_SERIALISER_TRANSFER

void Serialiser::WriteBool(bool value)
{
    Put(*this, uint8_t(value ? 1 : 0), "WriteBool", kWriteBool);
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

#define QE_SERIALISE_NUMBER(Type)                                                                  \
    void Serialise(Serialiser& s, Type& value)                                                     \
    {                                                                                              \
        Transfer(s, value);                                                                        \
    }
QE_SERIALISE_NUMBER(bool)
QE_SERIALISE_NUMBER(char)
QE_SERIALISE_NUMBER(int8_t)
QE_SERIALISE_NUMBER(uint8_t)
QE_SERIALISE_NUMBER(uint16_t)
QE_SERIALISE_NUMBER(int32_t)
QE_SERIALISE_NUMBER(uint32_t)
QE_SERIALISE_NUMBER(int64_t)
QE_SERIALISE_NUMBER(uint64_t)
QE_SERIALISE_NUMBER(float)
QE_SERIALISE_NUMBER(double)
#undef QE_SERIALISE_NUMBER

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
        CopyInChunks(s.m_file, value, count, "ReadFile", kReadFile);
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
    CopyInChunks(value, s.m_file, count, "WriteFile", kWriteFile);
}

// One value through a serialiser made for the call.
#define QE_FILE_TRANSFER(Name, Type, Writing)                                                      \
    void Name(Qe::FileHandle file, Type value)                                                     \
    {                                                                                              \
        Serialiser(file, Writing).Name(value);                                                     \
    }
QE_FILE_TRANSFER(WriteByte, char, true)
QE_FILE_TRANSFER(WriteBool, bool, true)
QE_FILE_TRANSFER(WriteInt16, int16_t, true)
QE_FILE_TRANSFER(WriteUInt16, uint16_t, true)
QE_FILE_TRANSFER(WriteInt, int32_t, true)
QE_FILE_TRANSFER(WriteUInt, uint32_t, true)
QE_FILE_TRANSFER(WriteInt64, int64_t, true)
QE_FILE_TRANSFER(WriteUInt64, uint64_t, true)
QE_FILE_TRANSFER(WriteFloat, float, true)
QE_FILE_TRANSFER(WriteDouble, double, true)
QE_FILE_TRANSFER(ReadByte, char&, false)
QE_FILE_TRANSFER(ReadBool, bool&, false)
QE_FILE_TRANSFER(ReadUInt16, uint16_t&, false)
QE_FILE_TRANSFER(ReadInt, int32_t&, false)
QE_FILE_TRANSFER(ReadUInt, uint32_t&, false)
QE_FILE_TRANSFER(ReadInt64, int64_t&, false)
QE_FILE_TRANSFER(ReadUInt64, uint64_t&, false)
QE_FILE_TRANSFER(ReadFloat, float&, false)
QE_FILE_TRANSFER(ReadDouble, double&, false)
#undef QE_FILE_TRANSFER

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
