#include "platform/aws/CloudRequest.h"

#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "online/http/Service.h"
#include "online/http/UrlResponse.h"
#include "qeframework/qecrypto/SHA256.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <json/reader.h>
#include <json/value.h>
#include <pugixml.hpp>

namespace CloudApi
{
namespace
{
std::mutex& TimeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& FixedTime()
{
    static std::string time;
    return time;
}

// Error answers are short; a longer body is no error description.
constexpr size_t kMaxErrorBytes = 64 * 1024;
} // namespace

std::string LastRolePiece(const std::string& roleId)
{
    const size_t colon = roleId.rfind(':');
    return colon == std::string::npos ? roleId : roleId.substr(colon + 1);
}

std::string UriEncode(std::string_view text, bool keepSlash)
{
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                           (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_' || u == '~' ||
                           (keepSlash && u == '/');
        if (plain)
        {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back(kDigits[u >> 4]);
        out.push_back(kDigits[u & 15]);
    }
    return out;
}

std::string CanonicalQuery(std::vector<std::pair<std::string, std::string>> parameters)
{
    for (auto& [name, value] : parameters)
    {
        name = UriEncode(name);
        value = UriEncode(value);
    }
    std::sort(parameters.begin(), parameters.end());
    std::string query;
    for (const auto& [name, value] : parameters)
    {
        if (!query.empty())
            query.push_back('&');
        query.append(name).append("=").append(value);
    }
    return query;
}

std::string HexSha256(std::string_view bytes)
{
    return sha256(bytes.data(), bytes.size());
}

void SetSigningTime(const std::string& time)
{
    std::lock_guard<std::mutex> lock(TimeMutex());
    FixedTime() = time;
}

void SignRequest(WebUtils::UrlRequest& request, const std::string& region,
                 const std::string& service, const Credentials& credentials,
                 const std::string& payloadHash)
{
    std::string time;
    {
        std::lock_guard<std::mutex> lock(TimeMutex());
        time = FixedTime();
    }
    // libcurl takes the time of a date header it is given, and its clock otherwise.
    if (!time.empty())
        request.AddHeader("x-amz-date", time);
    if (!credentials.sessionToken.empty())
        request.AddHeader("x-amz-security-token", credentials.sessionToken);
    if (!payloadHash.empty())
        request.AddHeader("x-amz-content-sha256", payloadHash);
    request.SetAwsSignature(region, service, credentials.keyId, credentials.secret);
}

bool ReadErrorAnswer(std::string_view body, std::string& code, std::string& message)
{
    code.clear();
    message.clear();
    if (body.empty() || body.size() > kMaxErrorBytes)
        return false;
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return false;
    if (body[first] == '<')
    {
        pugi::xml_document document;
        if (!document.load_buffer(body.data(), body.size(), pugi::parse_default))
            return false;
        const pugi::xpath_node error = document.select_node("//Error[Code]");
        if (!error)
            return false;
        code = error.node().child("Code").text().as_string();
        message = error.node().child("Message").text().as_string();
        return !code.empty();
    }
    Json::Value answer;
    std::string errors;
    if (!JsonText::Parse(body, answer, errors) || !answer.isObject())
        return false;
    const Json::Value& type = answer["__type"];
    if (!type.isString())
        return false;
    code = type.asString();
    // "com.vendor.service#Name": the name after the last "#".
    const size_t hash = code.rfind('#');
    if (hash != std::string::npos)
        code = code.substr(hash + 1);
    for (const char* key : {"message", "Message"})
        if (answer[key].isString())
            message = answer[key].asString();
    return !code.empty();
}

namespace
{
// Queues the request and waits for its completion, as the service's own wait does,
// stopping it when cancel turns true.
WebUtils::UrlResponsePtr SendAndWait(WebUtils::UrlRequest request, Qe::FileHandle target,
                                     const std::atomic<bool>* cancel, bool& cancelled)
{
    WebUtils::Service& service = WebUtils::Service::GetInstance();
    if (!cancel)
        return service.AddRequestAndWait(request, std::chrono::milliseconds(5), target);
    if (service.GetWorkerCount() == 0)
        return nullptr;
    auto done = std::make_shared<std::atomic<bool>>(false);
    request.SetOnFinished([done](WebUtils::UrlResponsePtr) { done->store(true); });
    const WebUtils::UrlResponsePtr answer = service.AddRequest(request, std::move(target));
    const auto limit = service.GetWaitLimit();
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done->load())
    {
        if (cancel->load())
        {
            cancelled = true;
            service.Cancel(request);
            // A transfer that was running still completes; one still queued never will.
            const auto until = std::chrono::steady_clock::now() + limit;
            while (!done->load() && !answer->WasDropped() &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return nullptr;
        }
        if (answer->WasDropped())
            return nullptr;
        if (answer->GetState() == WebUtils::UrlResponse::RUNNING)
            deadline = std::chrono::steady_clock::now() + limit;
        if (std::chrono::steady_clock::now() > deadline)
        {
            service.Cancel(request);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return answer;
}
} // namespace

Outcome Send(WebUtils::UrlRequest request, std::string* body, Qe::FileHandle target,
             const std::atomic<bool>* cancel)
{
    const bool toFile = target.Valid();
    bool cancelled = false;
    const WebUtils::UrlResponsePtr answer = SendAndWait(request, target, cancel, cancelled);
    if (cancelled)
        return Outcome::Failure("cancelled", "Cancelled");
    if (!answer)
        return Outcome::Failure("The service did not answer");
    Outcome outcome;
    outcome.status = answer->GetResponseCode();
    for (const char* name : {"ETag", "etag", "Etag"})
        if (const char* tag = answer->GetHeader(name))
            outcome.etag = tag;
    std::string text;
    if (!toFile)
        ResponseBodyToString(answer, text);
    if (answer->IsSuccessful() && outcome.status >= 200 && outcome.status < 300)
    {
        outcome.ok = true;
        if (body)
            *body = std::move(text);
        return outcome;
    }
    if (outcome.status == 0)
        return Outcome::Failure("The service could not be reached");
    if (!ReadErrorAnswer(text, outcome.errorCode, outcome.errorMessage))
        outcome.errorMessage = "The service answered with status " + std::to_string(outcome.status);
    else if (outcome.errorMessage.empty())
        outcome.errorMessage = outcome.errorCode;
    return outcome;
}
} // namespace CloudApi
