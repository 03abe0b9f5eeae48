#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "online/http/UrlRequest.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The narrow layer of our own over the cloud vendor's services (storage, machines,
// remote commands): what the engine needs of them, spoken over the HTTP service.
namespace CloudApi
{
// One set of temporary credentials as the log-in hands them out.
struct VE_API Credentials
{
    std::string keyId;
    std::string secret;
    std::string sessionToken;

    bool Empty() const { return keyId.empty() || secret.empty(); }
};

// The outcome of one call: success, or the service's error name and message (or the
// reason the call could not be made, with an empty name).
struct VE_API Outcome
{
    bool ok = false;
    int status = 0;
    std::string errorCode;
    std::string errorMessage;
    // The answer's "ETag" header, which names an uploaded part.
    std::string etag;

    static Outcome Failure(std::string message, std::string code = std::string())
    {
        Outcome outcome;
        outcome.errorCode = std::move(code);
        outcome.errorMessage = std::move(message);
        return outcome;
    }
    // The error names of credentials that ran out, which a renewal mends.
    bool IsExpiredToken() const
    {
        return errorCode == "ExpiredToken" || errorCode == "ExpiredTokenException";
    }
};

// The user's id in a role id: the text after its last ":" (the whole id without one,
// "" when it ends in ":").
VE_API std::string LastRolePiece(const std::string& roleId);

// Percent-encoding of RFC 3986 as the signature wants it: letters, digits and "-._~"
// stay (and "/" with keepSlash), every other byte becomes "%" and two upper-case digits.
VE_API std::string UriEncode(std::string_view text, bool keepSlash = false);
// name=value pairs encoded and sorted by name, then value, joined by "&": the form
// libcurl signs as it stands.
VE_API std::string CanonicalQuery(std::vector<std::pair<std::string, std::string>> parameters);
// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
VE_API std::string HexSha256(std::string_view bytes);

// Signs request for the service in region: the session token and, for storage, the
// body's hash (payloadHash) go in as headers, then libcurl signs. Credentials never
// travel in a URL.
VE_API void SignRequest(WebUtils::UrlRequest& request, const std::string& region,
                        const std::string& service, const Credentials& credentials,
                        const std::string& payloadHash = std::string());

// The time every signature is made for, "YYYYMMDDTHHMMSSZ" (tests compare signatures
// for a fixed time); empty, the default: the clock.
VE_API void SetSigningTime(const std::string& time);

// Sends the request through the process-wide HTTP service and waits for its answer
// (bounded as the service bounds its waits); the body goes into target when it holds
// a file, else into memory, where body receives it. A status outside 2xx is a failure
// whose error name and message are read from the answer's XML or JSON.
// While cancel (when given) turns true, the transfer is stopped and the call fails
// with "cancelled".
VE_API Outcome Send(WebUtils::UrlRequest request, std::string* body = nullptr,
                    Qe::FileHandle target = Qe::FileHandle(),
                    const std::atomic<bool>* cancel = nullptr);

// The error name and message of an error answer: XML "<Error><Code>" (storage, the
// machines' "<Response><Errors><Error>") or JSON "__type" and "message"; false when
// the body names no error.
VE_API bool ReadErrorAnswer(std::string_view body, std::string& code, std::string& message);
} // namespace CloudApi
