#include "online/http/UrlUtils.h"
#include "online/http/detail/LogRedaction.h"

#include <gtest/gtest.h>

#include <string>

TEST(UrlEncode, EscapesEveryByteOutsideTheSafeSet)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},         {"AZaz09-_.", "AZaz09-_."}, {"$+!*'(),", "$+!*'(),"},
        {"a b", "a%20b"}, {"a/b", "a%2Fb"},           {"\xC3\xA9", "%C3%A9"},
        {"~", "%7E"},     {"k=v&x", "k%3Dv%26x"},     {std::string("\0\xFF", 2), "%00%FF"},
    };
    for (const auto& c : cases)
    {
        std::string out = "stale";
        EXPECT_TRUE(UrlEncode(c.in, out));
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(JoinURLPath, EndsEveryPieceWithOneSlash)
{
    EXPECT_EQ(JoinURLPath("https://h/api"), "https://h/api/");
    EXPECT_EQ(JoinURLPath("https://h/api", "rooms", "7"), "https://h/api/rooms/7/");
    EXPECT_EQ(JoinURLPath(std::string("a/"), "b c"), "a//b c/");
    const std::string id = "42";
    EXPECT_EQ(JoinURLPath("x", id), "x/42/");
}

TEST(LogRedaction, MasksCredentialsInUrls)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://127.0.0.1:80/a/b", "http://127.0.0.1:80/a/b"},
        {"http://h/x?token=abc&n=1", "http://h/x?token=***&n=1"},
        {"http://h/x?n=1&access_token=abc#frag", "http://h/x?n=1&access_token=***#frag"},
        {"https://b/o?X-Amz-Signature=s&X-Amz-Credential=c&X-Amz-Security-Token=t&v=2",
         "https://b/o?X-Amz-Signature=***&X-Amz-Credential=***&X-Amz-Security-Token=***&v=2"},
        {"http://user:pw@h/p?API_KEY=k", "http://***@h/p?API_KEY=***"},
        {"http://h/p?password=&flag", "http://h/p?password=***&flag"},
        {"/relative?accessCode=123", "/relative?accessCode=***"},
        {"/p?next=http://u:p@other/", "/p?next=http://u:p@other/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebUtils::RedactUrlForLog(c.in), c.out) << c.in;
}

TEST(LogRedaction, MasksCredentialHeadersAndUrlsInHeaderValues)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Authorization: Token abc", "Authorization: ***"},
        {"token-authorization: abc", "token-authorization: ***"},
        {"Set-Cookie: sid=abc; HttpOnly", "Set-Cookie: ***"},
        {"Content-Type: application/json", "Content-Type: application/json"},
        {"Location: https://h/next?token=abc", "Location: https://h/next?token=***"},
        {"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebUtils::RedactHeaderForLog(c.in), c.out) << c.in;
}
