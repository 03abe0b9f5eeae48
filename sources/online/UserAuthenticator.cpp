#include "online/UserAuthenticator.h"

#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"
#include "online/detail/UserAuthDetail.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "online/http/UrlUtils.h"
#include "platform/PrivateFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <cstdio>
#include <ctime>

namespace
{
std::filesystem::path SavedPath()
{
    return Qe::FileSystem::GetAbsolutePath(UserAuth::kSavedFileName, Qe::Location::RoamingAppData);
}

void ForgetSaved()
{
    std::error_code error;
    std::filesystem::remove(SavedPath(), error);
}
} // namespace

UserAuthenticator::UserAuthenticator()
{
    Load();
    bool renew = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        renew = !m_credentials.userToken.empty() &&
                (HasExpired(m_credentials.ec2_ssm_creds.awsTokenExpiration) ||
                 HasExpired(m_credentials.dydb_s3_creds.awsTokenExpiration));
    }
    if (renew)
        LogInWithToken();
}

void UserAuthenticator::Load()
{
    const std::filesystem::path path = SavedPath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return;
    Ve::Result<std::string> bytes = Platform::ReadPrivateFile(path, UserAuth::kMaxSavedBytes);
    Ve::Result<UserCredentials> saved = bytes ? UserAuth::ParseSaved(bytes.Value())
                                              : Ve::Result<UserCredentials>(bytes.GetStatus());
    if (!saved)
    {
        const std::filesystem::path aside = Platform::KeepFileAside(path);
        VE_LOG_WARNING("The remembered log-in could not be read (%s); it was moved to %s",
                       saved.Reason().c_str(), aside.empty() ? "nowhere" : aside.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials = std::move(saved.Value());
}

bool UserAuthenticator::HasExpired(const std::string& expiry)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(expiry.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute,
                    &second) < 3)
        return true;
    std::tm broken{};
    broken.tm_year = year - 1900;
    broken.tm_mon = month - 1;
    broken.tm_mday = day;
    broken.tm_hour = hour;
    broken.tm_min = minute;
    broken.tm_sec = second;
    const std::time_t at = timegm(&broken);
    return at == static_cast<std::time_t>(-1) || std::time(nullptr) - at >= 0;
}

int UserAuthenticator::RunLogIn(const std::string& url, bool full)
{
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::POST);
    request.SetUrl(url);
    request.AddHeader("Accept", "application/vnd.api+json");
    request.SetMaxBodySize(UserAuth::kMaxAnswerBytes);
    const WebUtils::UrlResponsePtr response =
        WebUtils::Service::GetInstance().AddRequestAndWait(request);
    if (!response)
        return LOGIN_NO_ANSWER;
    const UserAuth::Answer answer = UserAuth::ReadAnswer(*response, full);
    if (answer.result != LOGIN_SUCCESS)
    {
        VE_LOG_WARNING("%s", answer.reason.c_str());
        return answer.result;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    UserCredentials& c = m_credentials;
    const UserCredentials& f = answer.fields;
    if (full)
    {
        c.userToken = f.userToken;
        c.userTokenExpiration = f.userTokenExpiration;
        c.firstName = f.firstName;
        c.lastName = f.lastName;
        c.role = f.role;
        c.email = f.email;
    }
    c.ec2_ssm_creds = f.ec2_ssm_creds;
    c.dydb_s3_creds = f.dydb_s3_creds;
    c.adminID = f.adminID;
    return LOGIN_SUCCESS;
}

void UserAuthenticator::Remember(int result)
{
    // No answer (offline, a failing server) says nothing about the log-in: what is
    // remembered stays for the next start.
    if (result == LOGIN_NO_ANSWER)
        return;
    UserCredentials credentials;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        credentials = m_credentials;
    }
    if (result != LOGIN_SUCCESS || !credentials.rememberMe)
    {
        ForgetSaved();
        return;
    }
    const Ve::Status written =
        Platform::WritePrivateFile(SavedPath(), UserAuth::SerialiseSaved(credentials));
    if (!written)
        VE_LOG_WARNING("The log-in could not be remembered: %s", written.Reason().c_str());
}

namespace
{
// The base URL of the log-in service; https only, as its paths carry secrets.
bool LogInBase(std::string& base)
{
    Ve::Result<std::string> url = WebUtils::GetServiceBaseUrl("login", true);
    if (!url)
    {
        VE_LOG_WARNING("%s", url.Reason().c_str());
        return false;
    }
    base = url.Value();
    return true;
}

bool SegmentsFit(const std::string& token, const std::string& userId)
{
    if (UserAuth::IsPathSegment(token) && UserAuth::IsPathSegment(userId))
        return true;
    VE_LOG_WARNING("The token or the user id holds characters that cannot go into the log-in "
                   "address; nothing was sent");
    return false;
}
} // namespace

int UserAuthenticator::LogIn(const LoginFields& fields)
{
    std::lock_guard<std::mutex> serial(m_logInMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_credentials.email = fields.email;
        m_credentials.rememberMe = fields.rememberMe;
    }
    std::string base;
    if (!LogInBase(base))
        return LOGIN_NO_ANSWER;
    const int result = RunLogIn(
        JoinURLPath(base, "login", UserAuth::EncodeCredentials(fields.email, fields.password)),
        true);
    Remember(result);
    return result;
}

int UserAuthenticator::LogInWithToken(const std::string& token, const std::string& userId)
{
    int result = LOGIN_NO_ANSWER;
    {
        std::lock_guard<std::mutex> serial(m_logInMutex);
        std::string base;
        if (!SegmentsFit(token, userId) || !LogInBase(base))
            return LOGIN_NO_ANSWER;
        result = RunLogIn(JoinURLPath(base, "loginWithToken", token, userId), true);
        Remember(result);
    }
    CSharpCallback* callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_statusCallback;
    }
    if (result == LOGIN_SUCCESS && callback != nullptr)
        callback->PerformVoidCallback();
    return result;
}

int UserAuthenticator::LogInWithToken()
{
    std::lock_guard<std::mutex> serial(m_logInMutex);
    std::string token;
    std::string expiry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        token = m_credentials.userToken;
        expiry = m_credentials.userTokenExpiration;
    }
    if (HasExpired(expiry))
    {
        LogOut();
        return LOGIN_TOKEN_EXPIRED;
    }
    const std::string userId = GetUserStorageID();
    std::string base;
    if (!SegmentsFit(token, userId) || !LogInBase(base))
        return LOGIN_NO_ANSWER;
    const int result = RunLogIn(JoinURLPath(base, "loginWithToken", token, userId), false);
    Remember(result);
    return result;
}

int UserAuthenticator::LogOut()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_credentials = UserCredentials();
        m_credentials.version = 0;
    }
    ForgetSaved();
    return 0;
}

bool UserAuthenticator::IsLoggedIn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_credentials.userToken.empty();
}

void UserAuthenticator::SetAdminID(const std::string& adminId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials.adminID = adminId;
}

void UserAuthenticator::SetLoginStatusBarCallback(CSharpCallback* callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statusCallback = callback;
}

UserAuthenticator::UserCredentials UserAuthenticator::GetCredentials() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_credentials;
}

std::string UserAuthenticator::GetUserStorageID() const
{
    const std::string role = GetAwsRoleID();
    const size_t colon = role.rfind(':');
    return colon == std::string::npos ? role : role.substr(colon + 1);
}

#define VE_CREDENTIAL_GETTER(name, member)                                                         \
    std::string UserAuthenticator::name() const                                                    \
    {                                                                                              \
        std::lock_guard<std::mutex> lock(m_mutex);                                                 \
        return m_credentials.member;                                                               \
    }
VE_CREDENTIAL_GETTER(GetUserToken, userToken)
VE_CREDENTIAL_GETTER(GetEmail, email)
VE_CREDENTIAL_GETTER(GetFirstName, firstName)
VE_CREDENTIAL_GETTER(GetLastName, lastName)
VE_CREDENTIAL_GETTER(GetAdminID, adminID)
VE_CREDENTIAL_GETTER(GetAwsTokenID, ec2_ssm_creds.awsTokenID)
VE_CREDENTIAL_GETTER(GetAwsTokenSecret, ec2_ssm_creds.awsTokenSecret)
VE_CREDENTIAL_GETTER(GetAwsTokenExpiration, ec2_ssm_creds.awsTokenExpiration)
VE_CREDENTIAL_GETTER(GetAwsSessionToken, ec2_ssm_creds.awsSessionToken)
VE_CREDENTIAL_GETTER(GetAwsRoleID, ec2_ssm_creds.awsRoleID)
VE_CREDENTIAL_GETTER(GetAwsTokenID_DYDB_S3, dydb_s3_creds.awsTokenID)
VE_CREDENTIAL_GETTER(GetAwsTokenSecret_DYDB_S3, dydb_s3_creds.awsTokenSecret)
VE_CREDENTIAL_GETTER(GetAwsTokenExpiration_DYDB_S3, dydb_s3_creds.awsTokenExpiration)
VE_CREDENTIAL_GETTER(GetAwsSessionToken_DYDB_S3, dydb_s3_creds.awsSessionToken)
VE_CREDENTIAL_GETTER(GetAwsRoleID_DYDB_S3, dydb_s3_creds.awsRoleID)
#undef VE_CREDENTIAL_GETTER
