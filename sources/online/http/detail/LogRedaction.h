#pragma once
#include <string>
#include <string_view>

// Texts of HTTP traffic made fit for a log line: credentials never reach the log.
namespace WebUtils
{
// True for header or parameter names that carry credentials ("Authorization",
// "token-authorization", "Cookie", "api_key", "X-Amz-Signature", "password"...):
// case-insensitive, by the fragments auth, token, key, secret, pass, pwd, cookie,
// session, sig, credential, jwt and code.
bool IsCredentialName(std::string_view name);

// The URL with any user information replaced by "***" and the values of
// credential parameters in its query replaced by "***".
std::string RedactUrlForLog(std::string_view url);

// A header line "Name: value" with the value replaced by "***" when the name is
// a credential name; otherwise with credential query parameters in the value
// (a "Location" URL, for instance) redacted as in RedactUrlForLog.
std::string RedactHeaderForLog(std::string_view line);
} // namespace WebUtils
