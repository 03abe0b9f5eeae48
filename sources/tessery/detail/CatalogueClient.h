#pragma once
#include "common/Result.h"

#include <atomic>
#include <filesystem>
#include <string>

#include <json/value.h>

class UserAuthenticator;
namespace WebUtils
{
class UrlResponse;
}

namespace Tessery
{
// What differs between the two publishing catalogues: the service's entry in the
// settings' table, the words of their paths and the notice after a submission.
struct CatalogueWords
{
    const char* service;
    const char* entryPath;
    const char* publishPath;
    const char* unpublishPath;
    const char* submittedNotice;
};

// The requests both catalogues send, each blocking its caller until the answer has
// been handled (for at most the HTTP service's wait limit while nothing moves).
class CatalogueClient
{
public:
    CatalogueClient(const CatalogueWords& words, UserAuthenticator* authenticator)
        : m_words(words), m_authenticator(authenticator)
    {
    }

    void SetUserAuthenticator(UserAuthenticator* authenticator) { m_authenticator = authenticator; }

    bool CreateEntry(const std::string& hyperlink, const std::string& title,
                     const std::string& author, const std::string& description,
                     const std::string& contact, const std::string& thumbnailUrl);
    bool DeleteEntry(int id);
    bool SetPublished(int id, bool published);
    // The entry's JSON object when the catalogue answered 200 with an active entry
    // whose members have the types the records take; else the reason.
    Ve::Result<Json::Value> GetEntry(int id);
    // The body streams into a file beside target, renamed onto it once complete.
    bool Download(const std::string& url, const std::filesystem::path& target,
                  std::atomic<int>& percentage);
    std::string GetThumbnail(const std::string& url);

private:
    Ve::Result<std::string> BaseUrl() const;
    // "Bearer " and the signed-in user's token, or the reason there is none.
    Ve::Result<std::string> Authorization() const;
    bool SendAuthorized(int method, const std::string& url);

    CatalogueWords m_words;
    UserAuthenticator* m_authenticator;
};

// The entry of a catalogue's answer: only a 200 answer holding a JSON object whose
// "is_active" is true and whose members have the types the records take.
Ve::Result<Json::Value> ReadEntryAnswer(const WebUtils::UrlResponse& answer);
// A number as the catalogue's "dataSize" text holds it: the longest leading decimal
// number; 0 for an empty text, no number or one out of the float range.
float ParseDataSize(const std::string& text);

// The entry a catalogue answered as a published record: its number, links and size, and
// what fill reads of the rest; a value-initialised record when the answer cannot be read.
template <typename Record, typename Fill>
Record ReadPublishedEntry(const Ve::Result<Json::Value>& read, Fill fill)
{
    Record record;
    if (!read)
        return record;
    const Json::Value& entry = read.Value();
    record.id = entry.get("id", 0).asInt();
    fill(record, entry);
    record.dataURL = entry.get("hyperlink", "").asString();
    record.thumbnailURL = entry.get("thumbnailUrl", "").asString();
    record.dataSizeMB = ParseDataSize(entry.get("dataSize", "").asString());
    record.published = true;
    return record;
}
// Every blank of a URL from a catalogue replaced by "%20"; nothing else is encoded.
std::string EncodeBlanks(const std::string& url);
} // namespace Tessery
