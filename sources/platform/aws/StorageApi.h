#pragma once
#include "common/VeApi.h"
#include "platform/aws/CloudRequest.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CloudApi
{
// One object of the storage bucket.
struct VE_API StoredObject
{
    std::string key;
    int64_t size = 0;
};

// What a running transfer is told and asked: the bytes moved of the total (called on
// the transfer's threads), and whether to stop.
struct VE_API TransferControl
{
    std::function<void(uint64_t done, uint64_t total)> progress;
    std::atomic<bool> cancel{false};
    // Told once a multipart upload's abort was sent (after a failure or a cancel).
    std::function<void()> aborted;
};

// Files up to this size go up in one PUT; larger ones in parts of this size.
constexpr uint64_t kStoragePartSize = 5u << 20;

// Uploads the local file under key of the settings' bucket: one PUT, or a multipart
// upload of 5 MiB parts that is aborted when a part fails or the transfer is cancelled.
// Every body's hash is signed. The object is private: no ACL is asked for.
VE_API Outcome PutObject(const Credentials& credentials, const std::string& key,
                         const std::filesystem::path& file, TransferControl& control);
// Downloads the object into a file beside target, renamed onto target once complete:
// a failed or cancelled download leaves target as it was.
VE_API Outcome GetObject(const Credentials& credentials, const std::string& key,
                         const std::filesystem::path& target, TransferControl& control);
// Every object whose key starts with prefix, every page of the listing followed.
VE_API Outcome ListObjects(const Credentials& credentials, const std::string& prefix,
                           std::vector<StoredObject>& objects);
VE_API Outcome DeleteObject(const Credentials& credentials, const std::string& key);

// One page of a ListObjectsV2 answer: its objects and, when truncated, the
// continuation token; false with the reason when the answer is not such a page.
VE_API bool ReadListPage(std::string_view xml, std::vector<StoredObject>& objects,
                         std::string& nextToken, std::string& reason);
// The upload id of an InitiateMultipartUploadResult.
VE_API bool ReadInitiateAnswer(std::string_view xml, std::string& uploadId, std::string& reason);
} // namespace CloudApi
