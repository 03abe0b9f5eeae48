#include "foundation/voxels/readers/zarr/detail/ZarrJson.h"
#include "jsontext/JsonText.h"

#include <exception>
#include <fstream>
#include <json/json.h>
#include <memory>
#include <system_error>

namespace ZarrDetail
{
namespace
{
// Metadata files are a few kilobytes; a multiscale description with many levels
// and channels stays far below this.
constexpr uintmax_t kMaxMetadataBytes = uintmax_t(16) << 20;
} // namespace

Ve::Result<Json::Value> ReadJsonFile(const std::filesystem::path& path)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
    {
        return Ve::Status::Error(path.filename().string() + " is missing");
    }
    if (size > kMaxMetadataBytes)
    {
        return Ve::Status::Error(path.filename().string() + " is too large to be Zarr metadata");
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(size_t(size), '\0');
    if (!in || !in.read(text.data(), std::streamsize(size)))
    {
        return Ve::Status::Error(path.filename().string() + " does not read");
    }

    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // NaN and Infinity are how Python's writers store such fill values.
    builder["allowSpecialFloats"] = true;
    builder["stackLimit"] = 64;
    Json::Value value;
    std::string parseErrors;
    if (!JsonText::Parse(builder, text, value, parseErrors))
    {
        std::string reason;
        for (char c : parseErrors.substr(0, 200))
        {
            if (c == '\n')
            {
                c = ' ';
            }
            if (!(c == ' ' && (reason.empty() || reason.back() == ' ')))
            {
                reason += c;
            }
        }
        while (!reason.empty() && reason.back() == ' ')
        {
            reason.pop_back();
        }
        return Ve::Status::Error(path.filename().string() + " is not valid JSON (" + reason + ")");
    }
    return value;
}
} // namespace ZarrDetail
