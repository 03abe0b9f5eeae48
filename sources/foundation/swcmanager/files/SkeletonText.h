#pragma once
#include "common/Result.h"
#include "platform/MappedTextFile.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace SkeletonFiles
{
// A skeleton file to import, mapped whole. Refused, with the reason, when the path names
// nothing, a folder, a device or a pipe (which could block the reader), when it cannot
// be read, or when it holds a zero byte: a binary file is no skeleton text.
class ImportText
{
public:
    Ve::Status Open(const std::filesystem::path& path);
    // Without a leading UTF-8 byte order mark.
    std::string_view Text() const;

private:
    Platform::MappedTextFile m_file;
};

// The lines of a text one by one: line feed, carriage return and line feed, or a carriage
// return alone end a line; the last line needs no end.
class LineReader
{
public:
    explicit LineReader(std::string_view text) : m_text(text) {}
    // False after the last line.
    bool Next(std::string_view& line);
    // The number of the line Next gave last, from 1.
    size_t Number() const { return m_number; }

private:
    std::string_view m_text;
    size_t m_at = 0;
    size_t m_number = 0;
};

// The line without blanks, tabs and other white space at either end.
std::string_view Trim(std::string_view line);
// "<what> <path>: <reason>", the form of every reason the imports give.
std::string FileReason(const char* what, const std::filesystem::path& path,
                       const std::string& reason);
} // namespace SkeletonFiles
