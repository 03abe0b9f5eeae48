#include "online/http/UrlResponse.h"

#include "jsontext/JsonText.h"
#include "logging/Print.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstring>

namespace WebUtils
{
UrlResponse::UrlResponse(Qe::FileHandle body) : m_body(std::move(body)) {}

const char* UrlResponse::GetHeader(const char* name) const
{
    std::lock_guard<std::mutex> lock(m_headersMutex);
    const auto found = m_headers.find(name);
    return found == m_headers.end() ? nullptr : found->second.c_str();
}

void UrlResponse::SetHeader(const std::string& name, const char* value)
{
    std::lock_guard<std::mutex> lock(m_headersMutex);
    m_headers[name] = value != nullptr ? value : "";
}

std::map<std::string, std::string> UrlResponse::GetHeaders() const
{
    std::lock_guard<std::mutex> lock(m_headersMutex);
    return m_headers;
}

namespace
{
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

Json::Value UrlResponse::GetJson() const
{
    // Header names are matched exactly, so try the spellings servers use.
    const char* type = GetHeader("Content-type");
    if (type == nullptr)
        type = GetHeader("Content-Type");
    if (type == nullptr)
        type = GetHeader("content-type");
    if (type == nullptr ||
        !(StartsWith(type, "application/json") || StartsWith(type, "application/vnd.api+json")))
        return Json::Value();

    const char* data = nullptr;
    size_t size = 0;
    GetBody(data, size);
    const std::string text = data != nullptr ? std::string(data, size) : std::string();
    Json::Value value;
    Json::CharReaderBuilder rules = JsonText::DefaultRules();
    rules["collectComments"] = true;
    std::string errors;
    // What a malformed answer held up to its fault is handed on, as callers expect of it.
    if (!JsonText::Parse(rules, text, value, errors) && value.isNull())
        Print(LogLevel::Warning, "Unreadable JSON answer: %s", errors.c_str());
    return value;
}

size_t UrlResponse::GetBody(const char*& data, size_t& size) const
{
    data = m_body.GetPointerConst();
    size = m_body.GetSize();
    return size;
}
} // namespace WebUtils

void ResponseBodyToString(const WebUtils::UrlResponsePtr& response, std::string& out)
{
    out.clear();
    if (!response)
        return;
    const char* data = nullptr;
    size_t size = 0;
    response->GetBody(data, size);
    if (data != nullptr)
        out.assign(data, size);
}
