#include "online/detail/VersionCheckDetail.h"

#include "online/http/UrlResponse.h"
#include "qeframework/qecrypto/Ed25519.h"
#include "qeframework/qeutils/Base64.h"

#include <json/value.h>

#include <cstdlib>

namespace VersionCheck
{
namespace
{
bool IsDigest(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The JSON object of a finished answer, or why there is none.
bool AnswerObject(const WebUtils::UrlResponse& response, Json::Value& object, std::string& reason)
{
    if (!response.IsSuccessful())
    {
        reason = response.GetResponseCode() == 0 ? "the version service could not be reached"
                                                 : "the version service answered with status " +
                                                       std::to_string(response.GetResponseCode());
        return false;
    }
    object = response.GetJson();
    if (!object.isObject())
    {
        reason = "the answer is not a JSON object";
        return false;
    }
    return true;
}
} // namespace

bool ReadVersionAnswer(const WebUtils::UrlResponse& response, int& version, std::string& reason)
{
    Json::Value answer;
    if (!AnswerObject(response, answer, reason))
        return false;
    const Json::Value& member = answer["version"];
    if (member.isNull())
    {
        reason = "the answer has no \"version\"";
        return false;
    }
    if (!member.isString())
    {
        reason = "the answer's \"version\" is not a text";
        return false;
    }
    // As the service has always sent it: a decimal text; one that is no number is 0.
    version = std::atoi(member.asCString());
    return true;
}

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    for (const char c : name)
    {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-'))
            return false;
    }
    return true;
}

InstallerVerdict ReadInstallerAnswer(const WebUtils::UrlResponse& response, const std::string& key,
                                     int version, std::string& name, std::string& sha256,
                                     std::string& reason)
{
    Json::Value answer;
    if (!AnswerObject(response, answer, reason) || !answer.isMember("fileName"))
        return InstallerVerdict::NoFileName;
    const Json::Value& file = answer["fileName"];
    const Json::Value& digest = answer["sha256"];
    const Json::Value& signedVersion = answer["version"];
    const Json::Value& signature = answer["signature"];
    if (!file.isString() || !IsPlainFileName(file.asString()))
    {
        reason = "the installer's name is not one plain file name";
        return InstallerVerdict::Refused;
    }
    if (key.size() != 32)
    {
        reason = "no key to check the answer with is set (updateSigningKey)";
        return InstallerVerdict::Refused;
    }
    if (!digest.isString() || !IsDigest(digest.asString()))
    {
        reason = "the answer holds no SHA-256 of the installer";
        return InstallerVerdict::Refused;
    }
    if (!signedVersion.isString() || signedVersion.asString() != std::to_string(version))
    {
        reason = "the answer is for another version";
        return InstallerVerdict::Refused;
    }
    if (!signature.isString())
    {
        reason = "the answer is not signed";
        return InstallerVerdict::Refused;
    }
    const std::string message =
        signedVersion.asString() + "\n" + file.asString() + "\n" + digest.asString();
    if (Ed25519Verify(Base64Decode(signature.asString()), message, key) != 1)
    {
        reason = "its signature does not verify";
        return InstallerVerdict::Refused;
    }
    name = file.asString();
    sha256 = digest.asString();
    return InstallerVerdict::Verified;
}
} // namespace VersionCheck
