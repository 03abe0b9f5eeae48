#include "classroomsync/detail/ClassroomFiles.h"

#include <boost/crc.hpp>
#include <json/value.h>

#include <array>
#include <fstream>
#include <map>

namespace Classroom
{
namespace
{
uint32_t Reversed(uint32_t value)
{
    uint32_t reversed = 0;
    for (int bit = 0; bit < 32; ++bit)
    {
        reversed = (reversed << 1) | (value & 1u);
        value >>= 1;
    }
    return reversed;
}
} // namespace

uint32_t Crc32(const void* data, size_t size, uint32_t running)
{
    boost::crc_32_type crc;
    // Boost keeps the register of this reflected checksum bit-reversed, before the final
    // complement: continuing from a checksum starts from its complement reversed.
    crc.reset(Reversed(running ^ 0xFFFFFFFFu));
    crc.process_bytes(data, size);
    return crc.checksum();
}

std::string ChecksumText(uint32_t crc)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t bytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                              uint8_t(crc)};
    std::string text;
    const uint32_t first = (uint32_t(bytes[0]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[2];
    text += kAlphabet[(first >> 18) & 63];
    text += kAlphabet[(first >> 12) & 63];
    text += kAlphabet[(first >> 6) & 63];
    text += kAlphabet[first & 63];
    const uint32_t last = uint32_t(bytes[3]) << 16;
    text += kAlphabet[(last >> 18) & 63];
    text += kAlphabet[(last >> 12) & 63];
    text += "==";
    return text;
}

std::string FileChecksum(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::array<char, 1 << 16> buffer;
    uint32_t crc = 0;
    while (in)
    {
        in.read(buffer.data(), buffer.size());
        crc = Crc32(buffer.data(), size_t(in.gcount()), crc);
    }
    if (in.bad())
        return std::string();
    return ChecksumText(crc);
}

namespace
{
bool IsPlainComponent(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (char c : name)
    {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '.' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

bool IsChecksum(const std::string& text)
{
    if (text.size() != 8 || text.compare(6, 2, "==") != 0)
        return false;
    for (size_t i = 0; i < 6; ++i)
    {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/'))
            return false;
    }
    return true;
}
} // namespace

bool IsAllowedFileName(std::string_view name)
{
    if (!IsPlainComponent(name))
        return false;
    const size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot);
    return extension == ".veg" || extension == ".vem" || extension == ".vek" || extension == ".vep";
}

bool IsAllowedFolderName(std::string_view name)
{
    return name.empty() || IsPlainComponent(name);
}

Ve::Result<std::vector<PublishedFile>> ParsePublishedFiles(const Json::Value& answer,
                                                           std::vector<std::string>& refused)
{
    if (!answer.isObject())
        return Ve::Status::Error("The list of published files is not a JSON object");
    if (answer.size() > kMaxPublishedFiles)
        return Ve::Status::Error("The list of published files is longer than the limit");
    // Member names in ascending order, whatever order the reader kept.
    std::map<std::string, const Json::Value*> members;
    for (auto it = answer.begin(); it != answer.end(); ++it)
        members[it.name()] = &*it;
    std::vector<PublishedFile> files;
    for (const auto& [name, value] : members)
    {
        PublishedFile file;
        const size_t slash = name.rfind('/');
        file.folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
        file.fileName = slash == std::string::npos ? name : name.substr(slash + 1);
        if (!IsAllowedFolderName(file.folder) || !IsAllowedFileName(file.fileName))
        {
            refused.push_back("The published file \"" + name +
                              "\" is not a project, mask or presentation name of one plain "
                              "component; it is left out");
            continue;
        }
        if (!value->isString() || !IsChecksum(value->asString()))
        {
            refused.push_back("The published file \"" + name +
                              "\" has no checksum; it is left out");
            continue;
        }
        const size_t dot = file.fileName.rfind('.');
        file.stem = file.fileName.substr(0, dot);
        file.extension = file.fileName.substr(dot);
        file.checksum = value->asString();
        files.push_back(std::move(file));
    }
    return files;
}

Ve::Result<std::vector<std::string>> ParseDownloadUrls(const Json::Value& answer, size_t count)
{
    if (!answer.isArray() || answer.size() != count)
        return Ve::Status::Error("Wrong number of presigned URLs. Aborting sync");
    std::vector<std::string> urls;
    for (const Json::Value& url : answer)
    {
        if (!url.isString())
            return Ve::Status::Error("A presigned URL is not text. Aborting sync");
        const std::string text = url.asString();
        if (text.rfind("https://", 0) != 0 && text.rfind("http://", 0) != 0)
            return Ve::Status::Error("A presigned URL is neither http nor https. Aborting sync");
        urls.push_back(text);
    }
    return urls;
}

std::string DownloadList(const std::vector<PublishedFile>& files)
{
    std::string list;
    for (const PublishedFile& file : files)
    {
        if (!list.empty())
            list += ',';
        list += file.folder + ";" + file.fileName;
    }
    return list;
}
} // namespace Classroom
