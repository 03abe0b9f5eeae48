#pragma once
#include "common/VeApi.h"

#include <mutex>
#include <string>

class CSharpCallback;

// The signed-in user: e-mail, name and role, the back end's user token with its
// expiry, the administrator id, and two sets of temporary cloud credentials (cloud
// machines and remote commands; cloud storage). Logs in with e-mail and password or
// with a user token, renews the cloud credentials with the user token, and remembers
// a user who asked for it in "UserAuth_1_8_0.bin" of the user's settings folder,
// readable by that user only. The file keeps the user token, not the cloud
// credentials: their places in it are written empty (the role IDs, which name the
// user when renewing, excepted) and the credentials, held in memory only, are
// renewed with the token at the next start.
//
// The log-in service is the "login" entry of the settings' service table and is
// reached over https only, since its requests carry the password or the token in
// their path. Every log-in blocks its caller until the answer has been handled, for
// at most the HTTP service's wait limit. Nothing here logs a password or a token.
//
// Thread-safe: the credentials are guarded and handed out as copies; log-ins run one
// at a time.
class VE_API UserAuthenticator
{
public:
    struct AWSCredentials
    {
        std::string awsTokenID;
        std::string awsTokenSecret;
        std::string awsTokenExpiration;
        std::string awsSessionToken;
        std::string awsRoleID;
    };

    struct UserCredentials
    {
        int version = 1;
        std::string email;
        std::string userToken;
        // UTC, "2030-01-01T00:00:00.000Z" (what follows the seconds is ignored).
        std::string userTokenExpiration;
        AWSCredentials ec2_ssm_creds;
        AWSCredentials dydb_s3_creds;
        std::string adminID;
        std::string firstName;
        std::string lastName;
        std::string role;
        bool rememberMe = false;
    };

    struct LoginFields
    {
        std::string email;
        std::string password;
        bool rememberMe = false;
    };

    // The results of the log-in operations.
    enum LoginResult
    {
        LOGIN_SUCCESS = 0,
        LOGIN_TOKEN_EXPIRED = 1, // the saved user token expired; no request was sent
        LOGIN_REJECTED = 2,      // the service refused: no user token, or status 401/403
        LOGIN_NO_ANSWER = 5,     // no usable answer (offline, not JSON, unreadable)
    };

    // Loads the remembered log-in, if any, and renews its cloud credentials (blocking).
    UserAuthenticator();
    UserAuthenticator(const UserAuthenticator&) = delete;
    UserAuthenticator& operator=(const UserAuthenticator&) = delete;

    int LogIn(const LoginFields& fields);
    // A full log-in with a token given from outside; calls the status callback on success.
    int LogInWithToken(const std::string& token, const std::string& userId);
    // Renews the cloud credentials with the saved user token.
    int LogInWithToken();
    // Local only: forgets the user and the remembered log-in. Always 0.
    int LogOut();

    bool IsLoggedIn() const;
    void SetAdminID(const std::string& adminId);
    // The host's callback (not owned), called after a successful LogInWithToken(token, id).
    void SetLoginStatusBarCallback(CSharpCallback* callback);

    std::string GetUserToken() const;
    std::string GetEmail() const;
    std::string GetFirstName() const;
    std::string GetLastName() const;
    std::string GetAdminID() const;
    // The last ":"-separated piece of the first set's role ID.
    std::string GetUserStorageID() const;
    std::string GetAwsTokenID() const;
    std::string GetAwsTokenSecret() const;
    std::string GetAwsTokenExpiration() const;
    std::string GetAwsSessionToken() const;
    std::string GetAwsRoleID() const;
    std::string GetAwsTokenID_DYDB_S3() const;
    std::string GetAwsTokenSecret_DYDB_S3() const;
    std::string GetAwsTokenExpiration_DYDB_S3() const;
    std::string GetAwsSessionToken_DYDB_S3() const;
    std::string GetAwsRoleID_DYDB_S3() const;
    // All of it at once, as a copy.
    UserCredentials GetCredentials() const;

    // True when the UTC time "%d-%d-%dT%d:%d:%d" has passed, or the text is no time.
    static bool HasExpired(const std::string& expiry);

private:
    // Sends one log-in request and applies its answer; full: a log-in (not a renewal).
    int RunLogIn(const std::string& url, bool full);
    // Keeps or forgets the remembered log-in after a log-in's result.
    void Remember(int result);
    void Load();

    mutable std::mutex m_mutex;
    UserCredentials m_credentials;
    CSharpCallback* m_statusCallback = nullptr;
    // One log-in at a time.
    std::mutex m_logInMutex;
};
