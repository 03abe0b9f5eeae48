#include "aws/detail/RenewingCredentials.h"

#include "online/UserAuthenticator.h"

namespace AwsDetail
{
void RenewingCredentials::Take()
{
    if (!m_authenticator)
        return;
    const UserAuthenticator::UserCredentials all = m_authenticator->GetCredentials();
    const UserAuthenticator::AWSCredentials& set =
        m_storageSet ? all.dydb_s3_creds : all.ec2_ssm_creds;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials = {set.awsTokenID, set.awsTokenSecret, set.awsSessionToken};
    m_userId = CloudApi::LastRolePiece(set.awsRoleID);
}

void RenewingCredentials::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials = CloudApi::Credentials();
    m_userId.clear();
}

CloudApi::Credentials RenewingCredentials::Get() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_credentials;
}

std::string RenewingCredentials::UserId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_userId;
}

CloudApi::Outcome RenewingCredentials::Call(
    const std::function<CloudApi::Outcome(const CloudApi::Credentials&, const std::string&)>& call)
{
    const auto attempt = [&]
    {
        CloudApi::Credentials credentials;
        std::string userId;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            credentials = m_credentials;
            userId = m_userId;
        }
        if (credentials.Empty())
            return CloudApi::Outcome::Failure("No cloud credentials: the user is not signed in");
        return call(credentials, userId);
    };
    CloudApi::Outcome outcome = attempt();
    if (!outcome.ok && outcome.IsExpiredToken() && m_authenticator &&
        m_authenticator->LogInWithToken() == UserAuthenticator::LOGIN_SUCCESS)
    {
        // The repeat goes out with the renewed credentials, not the expired ones.
        Take();
        outcome = attempt();
    }
    return outcome;
}
} // namespace AwsDetail
