#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Binary records over a Qe::FileHandle: each value is its own little-endian
// bytes, with no tag, alignment or padding. A transfer that fails throws
// std::runtime_error with a fixed text ("IO Error. Failed on ReadInt in
// QeSerialisation.h line 191"); nothing is caught here, so what was transferred
// before stays transferred. The handle's own typed calls, by contrast, return false.
//
// The routine of a type, Serialise(Serialiser&, T&), is written once for both
// directions. A type gets its form by declaring an overload in this namespace
// before a record that holds it is written or read.
//
//   QeSerialisation::Write(file, std::map<int, std::string>{{1, "a"}});
//   std::map<int, std::string> back;
//   QeSerialisation::Read(file, back);
namespace QeSerialisation
{
// Throws the runtime error of a failed transfer: "IO Error. Failed on <operation>
// in QeSerialisation.h line <line>".
[[noreturn]] void ThrowIOError(const char* operation, int line);

// The stream a routine runs on: a copy of the caller's handle (the same file and
// position) and the direction.
struct VE_API Serialiser
{
    Serialiser(Qe::FileHandle file, bool writing)
        : m_file(std::move(file)), m_writing(writing), m_reading(!writing)
    {
    }

    Qe::FileHandle m_file;
    bool m_writing;
    bool m_reading;

    // One value each, with one Read or Write of the file.
    void WriteByte(uint8_t value);
    void WriteByte(int8_t value);
    void WriteByte(char value);
    void WriteBool(bool value);
    void WriteInt16(int16_t value);
    void WriteUInt16(uint16_t value);
    void WriteInt(int32_t value);
    void WriteUInt(uint32_t value);
    void WriteInt64(int64_t value);
    void WriteUInt64(uint64_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);

    // There is no reading of a signed 16-bit value.
    void ReadByte(int8_t& value);
    void ReadByte(uint8_t& value);
    void ReadByte(char& value);
    void ReadBool(bool& value);
    void ReadUInt16(uint16_t& value);
    void ReadInt(int32_t& value);
    void ReadUInt(uint32_t& value);
    void ReadInt64(int64_t& value);
    void ReadUInt64(uint64_t& value);
    void ReadFloat(float& value);
    void ReadDouble(double& value);

    // A string with its length read by its own 4-byte read and its characters
    // by one block read.
    void Read(std::string& value);
};

// Strings: an int32 length, then the bytes, no terminator. WriteString writes
// them one byte at a time; ReadString reads them back one at a time, while the
// string routine (and so Read of a std::string) reads them as one block.
VE_API void WriteString(Serialiser& s, const std::string& value);
VE_API void ReadString(Serialiser& s, std::string& value);

// The routines of the primitive values.
VE_API void Serialise(Serialiser& s, bool& value);
VE_API void Serialise(Serialiser& s, char& value);
VE_API void Serialise(Serialiser& s, int8_t& value);
VE_API void Serialise(Serialiser& s, uint8_t& value);
VE_API void Serialise(Serialiser& s, uint16_t& value);
VE_API void Serialise(Serialiser& s, int32_t& value);
VE_API void Serialise(Serialiser& s, uint32_t& value);
VE_API void Serialise(Serialiser& s, int64_t& value);
VE_API void Serialise(Serialiser& s, uint64_t& value);
VE_API void Serialise(Serialiser& s, float& value);
VE_API void Serialise(Serialiser& s, double& value);
VE_API void Serialise(Serialiser& s, std::string& value);

// An embedded file: uint64 byte count, then the file's bytes from its start. On
// reading the bytes are written into value from its start; a count of 0 leaves
// value untouched. A count beyond what the stream holds throws.
VE_API void Serialise(Serialiser& s, Qe::FileHandle& value);

template <typename A, typename B> void Serialise(Serialiser& s, std::pair<A, B>& value);
template <typename T, typename Allocator>
VE_API void Serialise(Serialiser& s, std::vector<T, Allocator>& value);
template <typename T, size_t N> void Serialise(Serialiser& s, std::array<T, N>& value);
template <typename T, size_t N> void Serialise(Serialiser& s, T (&value)[N]);
template <typename K, typename V, typename C, typename A>
VE_API void Serialise(Serialiser& s, std::map<K, V, C, A>& value);
template <glm::length_t L, typename T, glm::qualifier Q>
VE_API void Serialise(Serialiser& s, glm::vec<L, T, Q>& value);
template <glm::length_t C, glm::length_t R, typename T, glm::qualifier Q>
VE_API void Serialise(Serialiser& s, glm::mat<C, R, T, Q>& value);

// Pair: first, then second.
template <typename A, typename B> void Serialise(Serialiser& s, std::pair<A, B>& value)
{
    Serialise(s, value.first);
    Serialise(s, value.second);
}

// List: int32 count, then the elements. Reading keeps the elements already
// there up to the count, reads into them in place and drops the rest; the list
// grows as elements arrive, so a damaged count cannot claim more memory than the
// stream holds before its read fails.
template <typename T, typename Allocator>
VE_API void Serialise(Serialiser& s, std::vector<T, Allocator>& value)
{
    if (s.m_writing)
    {
        s.WriteInt(static_cast<int32_t>(value.size()));
        for (auto& element : value)
        {
            Serialise(s, element);
        }
        return;
    }
    int32_t count = 0;
    s.ReadInt(count);
    const size_t wanted = static_cast<size_t>(count);
    if (count < 0 || wanted < value.size())
    {
        value.resize(wanted); // a negative count fails here with std::length_error
    }
    for (size_t i = 0; i < wanted; ++i)
    {
        if (i == value.size())
        {
            value.emplace_back();
        }
        Serialise(s, value[i]);
    }
}

// Fixed array: the elements in index order, no count.
template <typename T, size_t N> void Serialise(Serialiser& s, std::array<T, N>& value)
{
    for (auto& element : value)
    {
        Serialise(s, element);
    }
}

template <typename T, size_t N> void Serialise(Serialiser& s, T (&value)[N])
{
    for (auto& element : value)
    {
        Serialise(s, element);
    }
}

// Map: int32 count, then key and value of each entry in key order. Reading does
// not clear the map: it inserts or replaces the entries read.
template <typename K, typename V, typename C, typename A>
VE_API void Serialise(Serialiser& s, std::map<K, V, C, A>& value)
{
    if (s.m_writing)
    {
        s.WriteInt(static_cast<int32_t>(value.size()));
        for (auto& [key, entry] : value)
        {
            K keyCopy = key;
            Serialise(s, keyCopy);
            Serialise(s, entry);
        }
        return;
    }
    int32_t count = 0;
    s.ReadInt(count);
    for (int32_t i = 0; i < count; ++i)
    {
        K key{};
        Serialise(s, key);
        V entry{};
        Serialise(s, entry);
        value.insert_or_assign(std::move(key), std::move(entry));
    }
}

// Vectors: their components in order (x, y, z, w).
template <glm::length_t L, typename T, glm::qualifier Q>
VE_API void Serialise(Serialiser& s, glm::vec<L, T, Q>& value)
{
    for (glm::length_t i = 0; i < L; ++i)
    {
        Serialise(s, value[i]);
    }
}

// Matrices: column by column, glm's memory order.
template <glm::length_t C, glm::length_t R, typename T, glm::qualifier Q>
VE_API void Serialise(Serialiser& s, glm::mat<C, R, T, Q>& value)
{
    for (glm::length_t c = 0; c < C; ++c)
    {
        Serialise(s, value[c]);
    }
}

// Writes value through file; the file's position moves for the caller too.
template <typename T> void Write(Qe::FileHandle file, const T& value)
{
    Serialiser s(std::move(file), true);
    // The writing side of a routine only reads its value.
    Serialise(s, const_cast<T&>(value));
}

// Reads value from file; on an exception value is left partly filled.
template <typename T> void Read(Qe::FileHandle file, T& value)
{
    Serialiser s(std::move(file), false);
    Serialise(s, value);
}

// The primitives over a handle.
VE_API void WriteByte(Qe::FileHandle file, char value);
VE_API void WriteBool(Qe::FileHandle file, bool value);
VE_API void WriteInt16(Qe::FileHandle file, int16_t value);
VE_API void WriteUInt16(Qe::FileHandle file, uint16_t value);
VE_API void WriteInt(Qe::FileHandle file, int32_t value);
VE_API void WriteUInt(Qe::FileHandle file, uint32_t value);
VE_API void WriteInt64(Qe::FileHandle file, int64_t value);
VE_API void WriteUInt64(Qe::FileHandle file, uint64_t value);
VE_API void WriteFloat(Qe::FileHandle file, float value);
VE_API void WriteDouble(Qe::FileHandle file, double value);
VE_API void ReadByte(Qe::FileHandle file, char& value);
VE_API void ReadBool(Qe::FileHandle file, bool& value);
VE_API void ReadUInt16(Qe::FileHandle file, uint16_t& value);
VE_API void ReadInt(Qe::FileHandle file, int32_t& value);
VE_API void ReadUInt(Qe::FileHandle file, uint32_t& value);
VE_API void ReadInt64(Qe::FileHandle file, int64_t& value);
VE_API void ReadUInt64(Qe::FileHandle file, uint64_t& value);
VE_API void ReadFloat(Qe::FileHandle file, float& value);
VE_API void ReadDouble(Qe::FileHandle file, double& value);

VE_API void WriteString(Qe::FileHandle file, const std::string& value);
VE_API std::string ReadString(Qe::FileHandle file);
VE_API void WriteStringVector(Qe::FileHandle file, const std::vector<std::string>& value);
// Replaces the contents of value.
VE_API void ReadStringVector(Qe::FileHandle file, std::vector<std::string>& value);

VE_API void WriteIVec2(Qe::FileHandle file, const glm::ivec2& value);
VE_API void ReadIVec2(Qe::FileHandle file, glm::ivec2& value);
VE_API void WriteIVec4(Qe::FileHandle file, const glm::ivec4& value);
VE_API void ReadIVec4(Qe::FileHandle file, glm::ivec4& value);
} // namespace QeSerialisation
