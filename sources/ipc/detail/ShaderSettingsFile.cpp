#include "ipc/detail/ShaderSettingsFile.h"
#include "jsontext/JsonText.h"

#include <json/reader.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>

namespace ShaderSettingsFile
{
namespace
{
// The file's size bounds what is read: a longer prefix is a failure, never an allocation.
constexpr uintmax_t kMaxFileBytes = uintmax_t(256) << 20;
} // namespace

Ve::Result<std::string> Parse(const std::string& bytes)
{
    if (bytes.size() < 4)
    {
        return Ve::Result<std::string>::Error("shorter than its length prefix");
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t raw =
        uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    const int32_t length = static_cast<int32_t>(raw);
    if (length < 0 || static_cast<uint64_t>(length) > bytes.size() - 4)
    {
        return Ve::Result<std::string>::Error("length prefix beyond the file's end");
    }
    return bytes.substr(4, static_cast<size_t>(length));
}

Ve::Result<std::string> Read(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
    {
        return Ve::Result<std::string>::Error("not a regular file");
    }
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes)
    {
        return Ve::Result<std::string>::Error("unreadable or too large");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return Ve::Result<std::string>::Error("cannot be opened");
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(bytes);
}

bool MayWrite(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found)
    {
        return true;
    }
    if (status.type() != std::filesystem::file_type::regular)
    {
        return false;
    }
    Ve::Result<std::string> text = Read(path);
    if (!text)
    {
        return false;
    }
    // A settings file holds one JSON object, the render schemes.
    Json::Value value;
    std::string errors;
    return JsonText::Parse(*text, value, errors) && value.isObject();
}
} // namespace ShaderSettingsFile
