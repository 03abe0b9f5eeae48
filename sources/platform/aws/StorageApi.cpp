#include "platform/aws/StorageApi.h"

#include "online/http/UrlResponse.h"
#include "platform/aws/CloudEndpoints.h"
#include "qeframework/qecrypto/SHA256.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <system_error>

namespace CloudApi
{
namespace
{
const char* const kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// A listing page of 1,000 keys is a few hundred kilobytes.
constexpr uint64_t kMaxListBytes = 16u << 20;
// Keys are at most 1,024 bytes; listings of more pages than this are a loop.
constexpr int kMaxListPages = 100000;
constexpr uint64_t kMaxParts = 10000;

struct ObjectUrl
{
    std::string url;
    std::string region;
};

Ve::Result<ObjectUrl> UrlOf(const std::string& key)
{
    const Ve::Result<Endpoint> endpoint = GetEndpoint("s3");
    if (!endpoint)
        return endpoint.GetStatus();
    if (key.size() > 1024)
        return Ve::Result<ObjectUrl>::Error("A storage key is at most 1,024 bytes");
    ObjectUrl out;
    out.region = endpoint->region;
    out.url = endpoint->baseUrl + "/";
    if (endpoint->bucketInPath)
        out.url += UriEncode(GetStorageBucket()) + "/";
    out.url += UriEncode(key, true);
    return out;
}

WebUtils::UrlRequest NewRequest(int method, const std::string& url, const std::string& region,
                                const Credentials& credentials, const std::string& body,
                                bool withBody)
{
    WebUtils::UrlRequest request;
    request.SetMethod(method);
    request.SetUrl(url);
    if (withBody)
    {
        request.AddHeader("Content-Type", "application/octet-stream");
        request.SetData(body);
    }
    request.SetMaxBodySize(kMaxListBytes);
    SignRequest(request, region, "s3", credentials, withBody ? HexSha256(body) : kEmptyHash);
    return request;
}

Outcome NoCredentials()
{
    return Outcome::Failure("No cloud credentials: the user is not signed in");
}

// Up to length bytes of the file from offset.
Ve::Result<std::string> ReadPiece(std::ifstream& in, uint64_t offset, uint64_t length)
{
    std::string piece(length, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(piece.data(), static_cast<std::streamsize>(length));
    if (static_cast<uint64_t>(in.gcount()) != length)
        return Ve::Result<std::string>::Error("The file to upload could not be read");
    return piece;
}

Outcome Abort(const ObjectUrl& object, const Credentials& credentials, const std::string& uploadId,
              TransferControl& control)
{
    const Outcome outcome = Send(NewRequest(
        WebUtils::UrlRequest::DELETE, object.url + "?" + CanonicalQuery({{"uploadId", uploadId}}),
        object.region, credentials, "", false));
    if (control.aborted)
        control.aborted();
    return outcome;
}

Outcome PutInParts(const ObjectUrl& object, const Credentials& credentials, std::ifstream& in,
                   uint64_t size, TransferControl& control)
{
    std::string initiated;
    Outcome outcome =
        Send(NewRequest(WebUtils::UrlRequest::POST, object.url + "?uploads=", object.region,
                        credentials, "", true),
             &initiated);
    if (!outcome.ok)
        return outcome;
    std::string uploadId;
    std::string reason;
    if (!ReadInitiateAnswer(initiated, uploadId, reason))
        return Outcome::Failure(reason);
    std::string complete = "<CompleteMultipartUpload>";
    uint64_t done = 0;
    for (uint64_t part = 1; done < size; ++part)
    {
        const uint64_t length = std::min(kStoragePartSize, size - done);
        Ve::Result<std::string> piece = ReadPiece(in, done, length);
        if (!piece)
        {
            Abort(object, credentials, uploadId, control);
            return Outcome::Failure(piece.Reason());
        }
        WebUtils::UrlRequest request = NewRequest(
            WebUtils::UrlRequest::PUT,
            object.url + "?" +
                CanonicalQuery({{"partNumber", std::to_string(part)}, {"uploadId", uploadId}}),
            object.region, credentials, piece.Value(), true);
        outcome = Send(request, nullptr, Qe::FileHandle(), &control.cancel);
        if (!outcome.ok)
        {
            Abort(object, credentials, uploadId, control);
            return outcome;
        }
        // The part's tag is its body's MD5 in quotes; the answer's header names it.
        const std::string tag = outcome.etag;
        if (tag.empty())
        {
            Abort(object, credentials, uploadId, control);
            return Outcome::Failure("The storage did not name an uploaded part");
        }
        complete += "<Part><PartNumber>" + std::to_string(part) + "</PartNumber><ETag>" + tag +
                    "</ETag></Part>";
        done += length;
        if (control.progress)
            control.progress(done, size);
        if (control.cancel.load())
        {
            Abort(object, credentials, uploadId, control);
            return Outcome::Failure("cancelled", "Cancelled");
        }
    }
    complete += "</CompleteMultipartUpload>";
    std::string answer;
    outcome = Send(NewRequest(WebUtils::UrlRequest::POST,
                              object.url + "?" + CanonicalQuery({{"uploadId", uploadId}}),
                              object.region, credentials, complete, true),
                   &answer);
    // A completion can fail inside a 200 answer.
    std::string code;
    std::string message;
    if (outcome.ok && ReadErrorAnswer(answer, code, message))
        outcome = Outcome::Failure(message.empty() ? code : message, code);
    if (!outcome.ok)
        Abort(object, credentials, uploadId, control);
    return outcome;
}
} // namespace

bool ReadListPage(std::string_view xml, std::vector<StoredObject>& objects, std::string& nextToken,
                  std::string& reason)
{
    nextToken.clear();
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default))
    {
        reason = "The storage's listing is no XML";
        return false;
    }
    const pugi::xml_node result = document.child("ListBucketResult");
    if (!result)
    {
        reason = "The storage's answer is no listing";
        return false;
    }
    for (const pugi::xml_node content : result.children("Contents"))
    {
        StoredObject object;
        object.key = content.child("Key").text().as_string();
        const std::string size = content.child("Size").text().as_string();
        const auto [end, error] =
            std::from_chars(size.data(), size.data() + size.size(), object.size);
        if (object.key.empty() || error != std::errc() || end != size.data() + size.size() ||
            object.size < 0)
        {
            reason = "An object of the storage's listing has no key or no size";
            return false;
        }
        objects.push_back(std::move(object));
    }
    if (std::string(result.child("IsTruncated").text().as_string()) == "true")
    {
        nextToken = result.child("NextContinuationToken").text().as_string();
        if (nextToken.empty())
        {
            reason = "The storage's listing goes on without a continuation token";
            return false;
        }
    }
    return true;
}

bool ReadInitiateAnswer(std::string_view xml, std::string& uploadId, std::string& reason)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default) ||
        !document.child("InitiateMultipartUploadResult"))
    {
        reason = "The storage did not start the multipart upload";
        return false;
    }
    uploadId = document.child("InitiateMultipartUploadResult").child("UploadId").text().as_string();
    if (uploadId.empty())
    {
        reason = "The storage started a multipart upload without an id";
        return false;
    }
    return true;
}

Outcome PutObject(const Credentials& credentials, const std::string& key,
                  const std::filesystem::path& file, TransferControl& control)
{
    if (credentials.Empty())
        return NoCredentials();
    const Ve::Result<ObjectUrl> object = UrlOf(key);
    if (!object)
        return Outcome::Failure(object.Reason());
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in)
        return Outcome::Failure("The file to upload cannot be read: " + file.string());
    if (size / kStoragePartSize > kMaxParts)
        return Outcome::Failure("The file is too large for the storage");
    if (size > kStoragePartSize)
        return PutInParts(object.Value(), credentials, in, size, control);
    Ve::Result<std::string> body = ReadPiece(in, 0, size);
    if (!body)
        return Outcome::Failure(body.Reason());
    const Outcome outcome = Send(NewRequest(WebUtils::UrlRequest::PUT, object->url, object->region,
                                            credentials, body.Value(), true),
                                 nullptr, Qe::FileHandle(), &control.cancel);
    if (outcome.ok && control.progress)
        control.progress(size, size);
    return outcome;
}

Outcome GetObject(const Credentials& credentials, const std::string& key,
                  const std::filesystem::path& target, TransferControl& control)
{
    if (credentials.Empty())
        return NoCredentials();
    const Ve::Result<ObjectUrl> object = UrlOf(key);
    if (!object)
        return Outcome::Failure(object.Reason());
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), ".%08x.part", unsigned(random()));
    const std::filesystem::path part(target.string() + suffix);
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(part, Qe::IFile::FILE_WRITE, Qe::Location::WorkingDir);
    if (!file.Valid())
        return Outcome::Failure("The download cannot be written beside " + target.string());
    WebUtils::UrlRequest request =
        NewRequest(WebUtils::UrlRequest::GET, object->url, object->region, credentials, "", false);
    request.SetMaxBodySize(0);
    if (control.progress)
        request.SetOnProgress([&control](int percent)
                              { control.progress(uint64_t(percent), 100); });
    Outcome outcome = Send(request, nullptr, file, &control.cancel);
    file = Qe::FileHandle();
    std::error_code error;
    if (outcome.ok)
        std::filesystem::rename(part, target, error);
    if (error)
        outcome = Outcome::Failure("The download could not be moved to " + target.string());
    if (!outcome.ok)
    {
        // An error answer went into the file: read its name before the file goes.
        if (outcome.errorCode.empty() && outcome.status >= 300)
        {
            std::ifstream in(part, std::ios::binary);
            std::string text(4096, '\0');
            in.read(text.data(), std::streamsize(text.size()));
            text.resize(size_t(in.gcount()));
            std::string code;
            std::string message;
            if (ReadErrorAnswer(text, code, message))
            {
                outcome.errorCode = code;
                outcome.errorMessage = message.empty() ? code : message;
            }
        }
        std::filesystem::remove(part, error);
    }
    return outcome;
}

Outcome ListObjects(const Credentials& credentials, const std::string& prefix,
                    std::vector<StoredObject>& objects)
{
    objects.clear();
    if (credentials.Empty())
        return NoCredentials();
    const Ve::Result<ObjectUrl> bucket = UrlOf("");
    if (!bucket)
        return Outcome::Failure(bucket.Reason());
    std::vector<StoredObject> found;
    std::set<std::string> tokensSeen;
    std::string token;
    for (int page = 0; page < kMaxListPages; ++page)
    {
        std::vector<std::pair<std::string, std::string>> query = {{"list-type", "2"},
                                                                  {"prefix", prefix}};
        if (!token.empty())
            query.emplace_back("continuation-token", token);
        std::string body;
        Outcome outcome =
            Send(NewRequest(WebUtils::UrlRequest::GET, bucket->url + "?" + CanonicalQuery(query),
                            bucket->region, credentials, "", false),
                 &body);
        if (!outcome.ok)
            return outcome;
        std::string reason;
        if (!ReadListPage(body, found, token, reason))
            return Outcome::Failure(reason);
        if (token.empty())
        {
            objects = std::move(found);
            return outcome;
        }
        if (!tokensSeen.insert(token).second)
            return Outcome::Failure("The storage's listing repeats its continuation token");
    }
    return Outcome::Failure("The storage's listing has too many pages");
}

Outcome DeleteObject(const Credentials& credentials, const std::string& key)
{
    if (credentials.Empty())
        return NoCredentials();
    const Ve::Result<ObjectUrl> object = UrlOf(key);
    if (!object)
        return Outcome::Failure(object.Reason());
    return Send(NewRequest(WebUtils::UrlRequest::DELETE, object->url, object->region, credentials,
                           "", false));
}
} // namespace CloudApi
