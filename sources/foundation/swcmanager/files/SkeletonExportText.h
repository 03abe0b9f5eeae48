#pragma once
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The pieces of the skeleton exports' text, written as the C locale's printf would write
// them whatever the process locale, without its cost per number.
namespace SkeletonFiles
{
void AppendInteger(std::string& text, int64_t value);
// printf's "%.<precision>g".
void AppendGeneral(std::string& text, double value, int precision);
// printf's "%.<precision>f".
void AppendFixed(std::string& text, double value, int precision);
// The shortest text that reads back as the same float.
void AppendShortest(std::string& text, float value);

// Now in UTC as "%Y-%m-%dT%TZ": 2024-03-01T09:05:00Z.
std::string UTCTimestamp();

// Creates or empties the file and writes the text whole; the reason when it cannot.
// `created`, when given, tells whether the file was created (a failure after it is one of
// writing).
Ve::Status WriteTextFile(const std::filesystem::path& path, std::string_view text,
                         bool* created = nullptr);
} // namespace SkeletonFiles
