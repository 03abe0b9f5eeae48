#include "tessery/detail/CatalogueClient.h"

#include "configsettings/ConfigManager.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "online/UserAuthenticator.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeutils/Base64.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <system_error>

#include <json/reader.h>
#include <json/writer.h>

namespace Tessery
{
namespace
{
// Entry records are small: an answer beyond this is no entry.
constexpr uint64_t kMaxEntryBytes = 1u << 20;
// A thumbnail image travels whole in memory, in base64 to the host.
constexpr uint64_t kMaxThumbnailBytes = 32u << 20;
const char* const kSupportAddressSetting = "catalogueSupportEmail";

bool IsHttpUrl(const std::string& url)
{
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

// A file name beside target that no other download picks.
std::filesystem::path PartFileFor(const std::filesystem::path& target)
{
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), ".%08x.part", unsigned(random()));
    return std::filesystem::path(target.string() + suffix);
}
} // namespace

float ParseDataSize(const std::string& text)
{
    float value = 0.0f;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end == first || !std::isfinite(value))
        return 0.0f;
    return value;
}

std::string EncodeBlanks(const std::string& url)
{
    std::string out;
    out.reserve(url.size());
    for (char c : url)
    {
        if (c == ' ')
            out += "%20";
        else
            out.push_back(c);
    }
    return out;
}

Ve::Result<std::string> CatalogueClient::BaseUrl() const
{
    Ve::Result<std::string> base = WebUtils::GetServiceBaseUrl(m_words.service);
    if (!base)
        return base;
    return base.Value() + "/";
}

Ve::Result<std::string> CatalogueClient::Authorization() const
{
    const std::string token = m_authenticator ? m_authenticator->GetUserToken() : std::string();
    if (token.empty())
        return Ve::Result<std::string>::Error(
            "Only a signed-in user can change a catalogue entry: nothing was sent");
    return "Bearer " + token;
}

bool CatalogueClient::CreateEntry(const std::string& hyperlink, const std::string& title,
                                  const std::string& author, const std::string& description,
                                  const std::string& contact, const std::string& thumbnailUrl)
{
    const Ve::Result<std::string> base = BaseUrl();
    if (!base)
    {
        VE_LOG_WARNING("%s", base.Reason().c_str());
        return false;
    }
    Json::Value entry(Json::objectValue);
    entry["hyperlink"] = hyperlink;
    entry["title"] = title;
    entry["author"] = author;
    entry["description"] = description;
    entry["contact"] = contact;
    entry["thumbnailUrl"] = thumbnailUrl;

    // The size probe asks for the headers only, and only a successful answer that
    // announces a body counts as data (an error page has a length too).
    double size = 0;
    if (IsHttpUrl(hyperlink))
    {
        WebUtils::UrlRequest probe;
        probe.SetMethod(WebUtils::UrlRequest::HEAD);
        probe.SetUrl(hyperlink);
        const WebUtils::UrlResponsePtr answer = WebUtils::Service::GetInstance().AddRequestAndWait(
            probe, std::chrono::milliseconds(10));
        if (answer && answer->IsSuccessful() && answer->GetResponseCode() >= 200 &&
            answer->GetResponseCode() < 300 && answer->GetContentLength() > 0)
            size = double(answer->GetContentLength());
    }
    if (size <= 0)
    {
        const std::string support = ConfigManager::GetStringVariable(kSupportAddressSetting);
        NotificationMessage(
            "No data was found at the link provided. Please contact %s for support.",
            support.c_str());
        return false;
    }
    char megabytes[64];
    std::snprintf(megabytes, sizeof(megabytes), "%f", size * 1e-6);
    entry["dataSize"] = megabytes;

    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    WebUtils::UrlRequest post;
    post.SetMethod(WebUtils::UrlRequest::POST);
    post.SetUrl(base.Value() + m_words.entryPath);
    post.SetData(Json::writeString(writer, entry) + "\n");
    post.SetMaxBodySize(kMaxEntryBytes);
    const WebUtils::UrlResponsePtr answer =
        WebUtils::Service::GetInstance().AddRequestAndWait(post, std::chrono::milliseconds(10));
    const bool accepted = answer && answer->IsSuccessful();
    if (accepted)
        NotificationMessage("%s", m_words.submittedNotice);
    return accepted;
}

bool CatalogueClient::SendAuthorized(int method, const std::string& path)
{
    const Ve::Result<std::string> base = BaseUrl();
    if (!base)
    {
        VE_LOG_WARNING("%s", base.Reason().c_str());
        return false;
    }
    const Ve::Result<std::string> authorization = Authorization();
    if (!authorization)
    {
        VE_LOG_WARNING("%s", authorization.Reason().c_str());
        return false;
    }
    WebUtils::UrlRequest request;
    request.SetMethod(method);
    request.SetUrl(base.Value() + path);
    request.AddHeader("Authorization", authorization.Value());
    request.SetMaxBodySize(kMaxEntryBytes);
    const WebUtils::UrlResponsePtr answer =
        WebUtils::Service::GetInstance().AddRequestAndWait(request, std::chrono::milliseconds(10));
    return answer && answer->IsSuccessful();
}

bool CatalogueClient::DeleteEntry(int id)
{
    return SendAuthorized(WebUtils::UrlRequest::DELETE,
                          std::string(m_words.entryPath) + std::to_string(id));
}

bool CatalogueClient::SetPublished(int id, bool published)
{
    return SendAuthorized(WebUtils::UrlRequest::POST,
                          std::string(published ? m_words.publishPath : m_words.unpublishPath) +
                              "/" + std::to_string(id));
}

Ve::Result<Json::Value> CatalogueClient::GetEntry(int id)
{
    const Ve::Result<std::string> base = BaseUrl();
    if (!base)
        return base.GetStatus();
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(base.Value() + m_words.entryPath + std::to_string(id));
    request.SetMaxBodySize(kMaxEntryBytes);
    const WebUtils::UrlResponsePtr answer =
        WebUtils::Service::GetInstance().AddRequestAndWait(request, std::chrono::milliseconds(10));
    if (!answer)
        return Ve::Result<Json::Value>::Error("The catalogue did not answer");
    return ReadEntryAnswer(*answer);
}

Ve::Result<Json::Value> ReadEntryAnswer(const WebUtils::UrlResponse& answer)
{
    if (answer.GetResponseCode() != 200)
        return Ve::Result<Json::Value>::Error("The catalogue has no such entry");
    const char* data = nullptr;
    size_t size = 0;
    answer.GetBody(data, size);
    const std::string text = data ? std::string(data, size) : std::string();
    Json::Value entry;
    std::string errors;
    if (!JsonText::Parse(text, entry, errors) || !entry.isObject())
        return Ve::Result<Json::Value>::Error("The catalogue's entry is not a JSON object");
    const Json::Value& active = entry["is_active"];
    if (!active.isBool() || !active.asBool())
        return Ve::Result<Json::Value>::Error("The entry is not active");
    for (const char* name : {"title", "author", "description", "date_submitted", "hyperlink",
                             "thumbnailUrl", "dataSize"})
    {
        if (entry.isMember(name) && !entry[name].isString())
            return Ve::Result<Json::Value>::Error(std::string("The entry's \"") + name +
                                                  "\" is no text");
    }
    if (entry.isMember("id") && !entry["id"].isInt())
        return Ve::Result<Json::Value>::Error("The entry's \"id\" is no 32-bit number");
    return entry;
}

bool CatalogueClient::Download(const std::string& url, const std::filesystem::path& target,
                               std::atomic<int>& percentage)
{
    if (target.empty())
    {
        VE_LOG_WARNING("No file to download into was given");
        return false;
    }
    const std::filesystem::path part = PartFileFor(target);
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(part, Qe::IFile::FILE_WRITE, Qe::Location::WorkingDir);
    if (!file.Valid())
    {
        VE_LOG_WARNING("The download cannot be written beside %s", target.string().c_str());
        return false;
    }
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(EncodeBlanks(url));
    request.SetOnProgress([&percentage](int percent) { percentage.store(percent); });
    const WebUtils::UrlResponsePtr answer = WebUtils::Service::GetInstance().AddRequestAndWait(
        request, std::chrono::milliseconds(10), file);
    const bool received = answer && answer->IsSuccessful();
    file = Qe::FileHandle();
    std::error_code error;
    if (received)
        std::filesystem::rename(part, target, error);
    if (!received || error)
    {
        if (error)
            VE_LOG_WARNING("The download could not be moved to %s: %s", target.string().c_str(),
                           error.message().c_str());
        std::filesystem::remove(part, error);
        percentage.store(0);
        return false;
    }
    percentage.store(0);
    return true;
}

std::string CatalogueClient::GetThumbnail(const std::string& url)
{
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(EncodeBlanks(url));
    request.SetMaxBodySize(kMaxThumbnailBytes);
    const WebUtils::UrlResponsePtr answer =
        WebUtils::Service::GetInstance().AddRequestAndWait(request, std::chrono::milliseconds(10));
    if (!answer || !answer->IsSuccessful())
        return std::string();
    std::string body;
    ResponseBodyToString(answer, body);
    return Base64Encode(body.data(), int(body.size()));
}
} // namespace Tessery
