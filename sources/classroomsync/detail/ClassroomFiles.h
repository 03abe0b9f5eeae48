#pragma once
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Json
{
class Value;
}

// The back end's answers of the classroom sync, checked before anything is named or
// fetched after them.
namespace Classroom
{
inline constexpr size_t kMaxPublishedFiles = 10000;

struct PublishedFile
{
    std::string folder;   // the part before the last "/", sent back in the download list
    std::string fileName; // one plain component: [A-Za-z0-9 _.-], ".veg", ".vem", ".vek", ".vep"
    std::string stem;
    std::string extension; // with its dot
    std::string checksum;  // 8 characters of standard base64
};

// The CRC-32 of ZIP and zlib over the bytes, most significant byte first, in standard
// base64 ("NSRBwg==" for "abc").
std::string ChecksumText(uint32_t crc);
uint32_t Crc32(const void* data, size_t size, uint32_t running = 0);
// The checksum text of a file's whole content; empty when it cannot be read.
std::string FileChecksum(const std::filesystem::path& path);

// True for a name the sync may write into its folder.
bool IsAllowedFileName(std::string_view name);
bool IsAllowedFolderName(std::string_view name);

// The published files of the answer (a JSON object of name to checksum), in ascending
// order of name. Members that cannot be taken (a name outside the allowed set, a
// checksum that is not one) are left out, each reason appended to `refused`. Not an
// object, or more than kMaxPublishedFiles members: the reason.
Ve::Result<std::vector<PublishedFile>> ParsePublishedFiles(const Json::Value& answer,
                                                           std::vector<std::string>& refused);
// The presigned URLs of the answer: an array of exactly `count` http or https strings.
Ve::Result<std::vector<std::string>> ParseDownloadUrls(const Json::Value& answer, size_t count);
// "folder;name,folder;name" of the files to fetch, before escaping.
std::string DownloadList(const std::vector<PublishedFile>& files);
} // namespace Classroom
