#pragma once
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the data libraries share about their files below the program-data root: the
// checks of the names and stored paths they read from files and hosts, the
// little-endian records of their binary files, and the one way their files are written.
namespace DataLibraries
{
// A name that becomes (part of) a file name: refused when it is "." or "..", or holds a
// separator, a drive colon or a control character. `what` says in the reason whose
// name it is ("script name").
Ve::Status CheckName(std::string_view name, const char* what);

// A path stored in a record, relative to the program-data root: refused when it is
// absolute, holds a drive colon, a control character or a ".." element.
Ve::Status CheckStoredPath(std::string_view path);

// Appends values in their little-endian bytes, strings as an int32 byte count and the
// bytes without terminator.
class RecordWriter
{
public:
    void Int32(int32_t value);
    void UInt32(uint32_t value);
    void String(std::string_view value);
    // A count of items, refused above what an int32 holds.
    Ve::Status Count(size_t count);

    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads values from a byte range. Every read checks the bytes left first, and a count
// is held to what those bytes could hold at `minimumItemBytes` each before anything is
// sized by it; a failure names the field and the offset.
class RecordReader
{
public:
    RecordReader(const char* data, size_t size) : m_data(data), m_size(size) {}

    Ve::Status Int32(int32_t& value, const char* field);
    Ve::Status UInt32(uint32_t& value, const char* field);
    Ve::Status String(std::string& value, const char* field);
    Ve::Status Count(size_t& count, size_t minimumItemBytes, const char* field);

    size_t Remaining() const { return m_size - m_position; }

private:
    Ve::Status ShortOf(const char* field, size_t wanted) const;

    const char* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// One file of a library, by its path relative to the program-data root. Writes replace
// it durably (a temporary file of its own beside it, flushed, renamed over it) and open
// it to all users. A file that failed to load is marked damaged: it stays as it is, and
// the library's next write first moves it aside under "<name>.damaged" (a number
// appended while that name is taken) so that the user's data is never written over.
class LibraryFile
{
public:
    explicit LibraryFile(std::filesystem::path relative) : m_relative(std::move(relative)) {}

    const std::filesystem::path& Relative() const { return m_relative; }
    std::filesystem::path Absolute() const;
    bool Exists() const;

    // The whole file; an error with the reason when it cannot be opened or read.
    Ve::Result<std::string> Read() const;
    Ve::Status Write(std::string_view bytes);

    // Reads the file and hands its bytes to `parse` (a Ve::Result of what it holds). A
    // file that cannot be read or parsed is marked damaged.
    template <typename Parse> auto Load(Parse&& parse) -> decltype(parse(std::string()))
    {
        using Loaded = decltype(parse(std::string()));
        const Ve::Result<std::string> bytes = Read();
        Loaded loaded = bytes ? parse(*bytes) : Loaded(bytes.GetStatus());
        m_damaged = !loaded;
        return loaded;
    }

private:
    Ve::Status MoveDamagedAside(const std::filesystem::path& target);

    std::filesystem::path m_relative;
    bool m_damaged = false;
};

// Where a name repeats in a library's records, the first record of it is meant.
template <typename Record> Record* FirstNamed(std::vector<Record>& records, const std::string& name)
{
    for (Record& record : records)
        if (record.name == name)
            return &record;
    return nullptr;
}

// Swaps the first record of the name with its neighbour towards the end (direction +1)
// or the front (-1); false when no record has the name or it is at that end already.
template <typename Record>
bool SwapWithNeighbour(std::vector<Record>& records, const std::string& name, int direction)
{
    const Record* record = FirstNamed(records, name);
    if (!record)
        return false;
    const size_t index = size_t(record - records.data());
    if ((direction > 0 && index + 1 >= records.size()) || (direction < 0 && index == 0))
        return false;
    std::swap(records[index], records[direction > 0 ? index + 1 : index - 1]);
    return true;
}

// Erases the first record of the name, keeping the order of the others.
template <typename Record>
bool EraseFirstNamed(std::vector<Record>& records, const std::string& name)
{
    const Record* record = FirstNamed(records, name);
    if (!record)
        return false;
    records.erase(records.begin() + (record - records.data()));
    return true;
}
} // namespace DataLibraries
