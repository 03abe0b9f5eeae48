#pragma once
#include "foundation/voxels/readers/bossdb/BossDBSettings.h"
#include "online/http/UrlResponse.h"

#include <json/value.h>

#include <string>

// One request to the BossDB service and the texts around it.
namespace BossDBDetail
{
struct HttpAnswer
{
    enum Outcome
    {
        SUCCEEDED, // an HTTP status below 400
        FAILED,    // a transport error or a status of 400 or more
        TIMED_OUT, // not ended within the time limit; cancelled
    };
    Outcome outcome = FAILED;
    // Null when timed out.
    WebUtils::UrlResponsePtr response;
};

// A GET of `url` on the process-wide HTTP service, with the header
// "Authorization: Token <access token>" and, unless `accept` is empty, "Accept".
// Blocks until the request has ended, or until the settings' time limit has
// passed: then it is cancelled and a warning is logged.
HttpAnswer HttpGet(const std::string& url, const std::string& accept,
                   const BossDBSettings& settings);

// The body as JSON when the answer declares a JSON content type, else null; a
// body the parser gives up on (too deeply nested) reads as null too.
Json::Value BodyJson(const HttpAnswer& answer);

// What a failed answer is logged as: its JSON member "message" when present and
// not empty, else "Not connected to a network or bad request".
std::string FailureText(const HttpAnswer& answer);

// A name as one path component: percent-encoded (letters, digits and
// "$-_+!*'()," stay; "/", "?", "#", "%" and the rest do not), and a name of dots
// alone ("." or "..") with its dots encoded too, so that no name can step out of
// its place in the path.
std::string PathComponent(const std::string& name);
} // namespace BossDBDetail
