#include "tessery/detail/UploadLink.h"

#include "jsontext/JsonText.h"
#include "online/http/ServiceUrls.h"
#include "qeframework/qeutils/Base64.h"

#include <json/reader.h>
#include <json/value.h>

#include <memory>

namespace Tessery
{
namespace
{
constexpr size_t kMaxNotesBytes = 700;
constexpr size_t kMaxAnswerBytes = 64 * 1024;

std::string Encoded(const std::string& text)
{
    return Base64Encode(text.data(), int(text.size()));
}
} // namespace

std::string BuildUploadLink(const std::string& site, const std::string& singularKind,
                            const std::string& dataAddress, const std::string& thumbnailAddress,
                            const std::string& notes, const std::string& name)
{
    const std::string thumbnail =
        thumbnailAddress.empty() ? std::string("noThumbnail") : Encoded(thumbnailAddress);
    const std::string notesPart =
        notes.empty() ? std::string("noNotes") : Encoded(notes.substr(0, kMaxNotesBytes));
    return site + "/upload/" + singularKind + "/" + Encoded(dataAddress) + "/" + thumbnail + "/" +
           notesPart + "/" + Encoded(name);
}

Ve::Result<std::string> ReadUploadUrlAnswer(int status, std::string_view body)
{
    if (status != 200)
        return Ve::Result<std::string>::Error("The upload-URL service gave no address (status " +
                                              std::to_string(status) + ")");
    if (body.size() > kMaxAnswerBytes)
        return Ve::Result<std::string>::Error("The upload-URL service's answer is too long");
    Json::Value answer;
    std::string errors;
    if (!JsonText::Parse(body, answer, errors) || !answer.isObject() || !answer["url"].isString())
        return Ve::Result<std::string>::Error("The upload-URL service's answer names no address");
    const std::string url = answer["url"].asString();
    if (Ve::Status checked = WebUtils::CheckServiceUrl(url); !checked)
        return Ve::Result<std::string>::Error("The upload address " + checked.Reason());
    return url;
}

std::string PlainFileName(const std::string& name)
{
    std::string plain;
    for (const char c : name)
    {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
        plain.push_back(kept ? c : '_');
    }
    return plain.empty() ? std::string("item") : plain;
}
} // namespace Tessery
