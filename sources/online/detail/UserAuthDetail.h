#pragma once
#include "common/Result.h"
#include "online/UserAuthenticator.h"

#include <string>
#include <string_view>

namespace WebUtils
{
class UrlResponse;
}

namespace UserAuth
{
// The file of the remembered log-in, in the user's settings folder.
constexpr const char* kSavedFileName = "UserAuth_1_8_0.bin";
// The largest saved log-in or log-in answer read.
constexpr uint64_t kMaxSavedBytes = 1 << 20;
constexpr uint64_t kMaxAnswerBytes = 1 << 20;

// Base64 of "email:password" with "/" written "_" and "+" written "-" (padding kept).
std::string EncodeCredentials(const std::string& email, const std::string& password);

// The saved record: version, e-mail, user token and expiry, two sets of five cloud
// strings (written empty but for the role IDs), first and last name, role, admin id, remember flag;
// little-endian, strings as an i32 byte count and the bytes.
std::string SerialiseSaved(const UserAuthenticator::UserCredentials& credentials);
// The record back, or why it cannot be: nothing is read past its end.
Ve::Result<UserAuthenticator::UserCredentials> ParseSaved(std::string_view bytes);

// What one answer of the log-in service says.
struct Answer
{
    int result = UserAuthenticator::LOGIN_NO_ANSWER;
    // Why it is not a success (for the log); empty on success.
    std::string reason;
    // On success: the fields of the answer (user fields only for a full log-in).
    UserAuthenticator::UserCredentials fields;
};

// Reads a finished response of the log-in service. full: a log-in, whose answer also
// sets the user token, its expiry (which must be a time), the names, role and e-mail.
Answer ReadAnswer(const WebUtils::UrlResponse& response, bool full);

// True when the text can go into the log-in URL as one path segment unchanged.
bool IsPathSegment(const std::string& text);
} // namespace UserAuth
