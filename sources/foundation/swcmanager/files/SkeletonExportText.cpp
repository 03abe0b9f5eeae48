#include "foundation/swcmanager/files/SkeletonExportText.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace SkeletonFiles
{
namespace
{
template <typename... Format> void AppendChars(std::string& text, Format... format)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, format...);
    text.append(buffer, result.ptr);
}
} // namespace

void AppendInteger(std::string& text, int64_t value)
{
    AppendChars(text, value);
}

void AppendGeneral(std::string& text, double value, int precision)
{
    AppendChars(text, value, std::chars_format::general, precision);
}

void AppendFixed(std::string& text, double value, int precision)
{
    // Past 1e40 "%f" prints more digits than any buffer here holds; no skeleton is that large.
    if (!(value > -1e40 && value < 1e40))
    {
        AppendGeneral(text, value, 17);
        return;
    }
    AppendChars(text, value, std::chars_format::fixed, precision);
}

void AppendShortest(std::string& text, float value)
{
    AppendChars(text, value);
}

std::string UTCTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[32];
    const size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%TZ", &utc);
    return std::string(buffer, length);
}

Ve::Status WriteTextFile(const std::filesystem::path& path, std::string_view text, bool* created)
{
    if (created)
        *created = false;
    if (path.native().find('\0') != std::string::npos)
        return Ve::Status::Error("the path holds a zero byte");
    // A pipe or a device would block the writer or swallow the text.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return Ve::Status::Error(path.string() + " is not a file");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return Ve::Status::Error("cannot create " + path.string() + ": " + std::strerror(errno),
                                 errno);
    if (created)
        *created = true;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        return Ve::Status::Error("cannot write " + path.string() + ": " +
                                     std::strerror(written ? errno : writeError),
                                 written ? errno : writeError);
    return Ve::Status::Ok();
}
} // namespace SkeletonFiles
