#include "online/detail/UserAuthDetail.h"

#include "online/http/UrlResponse.h"
#include "qeframework/qeutils/Base64.h"

#include <json/value.h>

#include <cstdio>
#include <cstring>

namespace UserAuth
{
namespace
{
void PutInt(std::string& out, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void PutString(std::string& out, const std::string& text)
{
    PutInt(out, static_cast<int32_t>(text.size()));
    out.append(text);
}

// Reads the record's fields in order, each only when its bytes are there.
class Reader
{
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    bool Int(int32_t& value)
    {
        if (m_bytes.size() - m_at < 4)
            return false;
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t>(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
        m_at += 4;
        value = static_cast<int32_t>(bits);
        return true;
    }

    bool String(std::string& text)
    {
        int32_t length = 0;
        if (!Int(length) || length < 0 || static_cast<size_t>(length) > m_bytes.size() - m_at)
            return false;
        text.assign(m_bytes.substr(m_at, static_cast<size_t>(length)));
        m_at += static_cast<size_t>(length);
        return true;
    }

    bool Flag(bool& value)
    {
        if (m_at >= m_bytes.size() || static_cast<unsigned char>(m_bytes[m_at]) > 1)
            return false;
        value = m_bytes[m_at++] == 1;
        return true;
    }

    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

// A member as text: absent or null gives "", any other type is refused.
bool TextMember(const Json::Value& object, const char* name, std::string& text, std::string& reason)
{
    const Json::Value& member = object[name];
    if (member.isNull())
    {
        text.clear();
        return true;
    }
    if (!member.isString())
    {
        reason = std::string("The log-in answer's \"") + name + "\" is not a text";
        return false;
    }
    text = member.asString();
    return true;
}

// Year, month and day at least, in their ranges: "2030-01-01T00:00:00.000Z".
bool IsTime(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int read = std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour,
                                 &minute, &second);
    return read >= 3 && year >= 1970 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= 31 && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
           second <= 60;
}
} // namespace

std::string EncodeCredentials(const std::string& email, const std::string& password)
{
    const std::string plain = email + ":" + password;
    std::string encoded = Base64Encode(plain.data(), static_cast<int>(plain.size()));
    for (char& c : encoded)
    {
        if (c == '/')
            c = '_';
        else if (c == '+')
            c = '-';
    }
    return encoded;
}

std::string SerialiseSaved(const UserAuthenticator::UserCredentials& c)
{
    std::string out;
    PutInt(out, c.version);
    PutString(out, c.email);
    PutString(out, c.userToken);
    PutString(out, c.userTokenExpiration);
    // The cloud credentials stay in memory: their places are written empty, all but
    // the role IDs, which name the user to the service when the credentials are renewed.
    for (const UserAuthenticator::AWSCredentials* set : {&c.ec2_ssm_creds, &c.dydb_s3_creds})
    {
        for (int i = 0; i < 4; ++i)
            PutString(out, "");
        PutString(out, set->awsRoleID);
    }
    PutString(out, c.firstName);
    PutString(out, c.lastName);
    PutString(out, c.role);
    PutString(out, c.adminID);
    out.push_back(c.rememberMe ? 1 : 0);
    return out;
}

Ve::Result<UserAuthenticator::UserCredentials> ParseSaved(std::string_view bytes)
{
    UserAuthenticator::UserCredentials c;
    Reader reader(bytes);
    int32_t version = 0;
    UserAuthenticator::AWSCredentials* sets[] = {&c.ec2_ssm_creds, &c.dydb_s3_creds};
    bool ok = reader.Int(version) && reader.String(c.email) && reader.String(c.userToken) &&
              reader.String(c.userTokenExpiration);
    for (UserAuthenticator::AWSCredentials* set : sets)
    {
        ok = ok && reader.String(set->awsTokenID) && reader.String(set->awsTokenSecret) &&
             reader.String(set->awsTokenExpiration) && reader.String(set->awsSessionToken) &&
             reader.String(set->awsRoleID);
    }
    ok = ok && reader.String(c.firstName) && reader.String(c.lastName) && reader.String(c.role) &&
         reader.String(c.adminID) && reader.Flag(c.rememberMe);
    if (!ok)
        return Ve::Result<UserAuthenticator::UserCredentials>::Error(
            "its fields end before the record does");
    if (!reader.AtEnd())
        return Ve::Result<UserAuthenticator::UserCredentials>::Error(
            "it holds bytes after the record");
    c.version = version;
    return c;
}

Answer ReadAnswer(const WebUtils::UrlResponse& response, bool full)
{
    Answer answer;
    const int status = response.GetResponseCode();
    if (status == 401 || status == 403)
    {
        answer.result = UserAuthenticator::LOGIN_REJECTED;
        answer.reason =
            "The log-in service refused the log-in (status " + std::to_string(status) + ")";
        return answer;
    }
    if (status == 0)
    {
        answer.reason = "The log-in service could not be reached";
        return answer;
    }
    // A failing server says nothing about the log-in: it is tried again later.
    if (status >= 500)
    {
        answer.reason = "The log-in service failed (status " + std::to_string(status) + ")";
        return answer;
    }
    const Json::Value json = response.GetJson();
    if (json.isNull())
    {
        answer.reason =
            "The log-in service's answer is not JSON (status " + std::to_string(status) + ")";
        return answer;
    }
    if (!json.isObject())
    {
        answer.result = UserAuthenticator::LOGIN_REJECTED;
        answer.reason = "The log-in service's answer is not a JSON object";
        return answer;
    }
    UserAuthenticator::UserCredentials& f = answer.fields;
    std::string reason;
    if (!TextMember(json, "user_token", f.userToken, reason))
    {
        answer.reason = reason;
        return answer;
    }
    if (f.userToken.empty())
    {
        answer.result = UserAuthenticator::LOGIN_REJECTED;
        answer.reason = "The log-in service refused the log-in (no user token)";
        return answer;
    }
    struct Member
    {
        const char* name;
        std::string* field;
    };
    const Member always[] = {
        {"aws_key_id", &f.ec2_ssm_creds.awsTokenID},
        {"aws_key_secret", &f.ec2_ssm_creds.awsTokenSecret},
        {"aws_key_expiration", &f.ec2_ssm_creds.awsTokenExpiration},
        {"aws_session_token", &f.ec2_ssm_creds.awsSessionToken},
        {"aws_role_id", &f.ec2_ssm_creds.awsRoleID},
        {"aws_key_id_dydb_s3", &f.dydb_s3_creds.awsTokenID},
        {"aws_key_secret_dydb_s3", &f.dydb_s3_creds.awsTokenSecret},
        {"aws_key_expiration_dydb_s3", &f.dydb_s3_creds.awsTokenExpiration},
        {"aws_session_token_dydb_s3", &f.dydb_s3_creds.awsSessionToken},
        {"aws_role_id_dydb_s3", &f.dydb_s3_creds.awsRoleID},
        {"admin_id", &f.adminID},
    };
    const Member user[] = {
        {"user_token_expiration", &f.userTokenExpiration},
        {"first_name", &f.firstName},
        {"last_name", &f.lastName},
        {"user_role", &f.role},
        {"user_email", &f.email},
    };
    for (const Member& member : always)
    {
        if (!TextMember(json, member.name, *member.field, reason))
        {
            answer.reason = reason;
            return answer;
        }
    }
    if (full)
    {
        for (const Member& member : user)
        {
            if (!TextMember(json, member.name, *member.field, reason))
            {
                answer.reason = reason;
                return answer;
            }
        }
        if (!IsTime(f.userTokenExpiration))
        {
            answer.reason = "The log-in answer's expiry is not a time";
            return answer;
        }
    }
    answer.result = UserAuthenticator::LOGIN_SUCCESS;
    return answer;
}

bool IsPathSegment(const std::string& text)
{
    if (text.empty() || text == "." || text == "..")
        return false;
    for (const char c : text)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || std::strchr("-._~=+", c) != nullptr;
        if (!plain || c == '\0')
            return false;
    }
    return true;
}
} // namespace UserAuth
