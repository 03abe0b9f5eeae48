#include "foundation/swcmanager/files/SkeletonText.h"

#include <cstring>
#include <system_error>

namespace SkeletonFiles
{
Ve::Status ImportText::Open(const std::filesystem::path& path)
{
    if (path.native().find('\0') != std::string::npos)
        return Ve::Status::Error("the path holds a zero byte");
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return Ve::Status::Error("it does not exist");
    if (!std::filesystem::is_regular_file(status))
        return Ve::Status::Error("it is not a file");
    const Ve::Status opened = m_file.Open(path.string());
    if (!opened)
        return Ve::Status::Error("it cannot be read (" + opened.Reason() + ")");
    if (std::memchr(m_file.Data(), 0, m_file.Size()) != nullptr)
    {
        m_file.Close();
        return Ve::Status::Error("it is not a text file (it holds zero bytes)");
    }
    return Ve::Status::Ok();
}

std::string_view ImportText::Text() const
{
    std::string_view text(m_file.Data() ? m_file.Data() : "", m_file.Size());
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return text;
}

bool LineReader::Next(std::string_view& line)
{
    if (m_at >= m_text.size())
        return false;
    size_t end = m_at;
    while (end < m_text.size() && m_text[end] != '\n' && m_text[end] != '\r')
        ++end;
    line = m_text.substr(m_at, end - m_at);
    if (end < m_text.size() && m_text[end] == '\r' && end + 1 < m_text.size() &&
        m_text[end + 1] == '\n')
        ++end;
    m_at = end + 1;
    ++m_number;
    return true;
}

std::string_view Trim(std::string_view line)
{
    const char* const space = " \t\v\f\r\n";
    const size_t first = line.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(space) - first + 1);
}

std::string FileReason(const char* what, const std::filesystem::path& path,
                       const std::string& reason)
{
    // A zero byte would end the logged text early.
    std::string shown;
    for (const char c : path.string())
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return std::string(what) + " " + shown + ": " + reason;
}
} // namespace SkeletonFiles
