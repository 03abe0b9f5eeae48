#pragma once
#include "platform/aws/CloudRequest.h"

#include <functional>
#include <mutex>
#include <string>

class UserAuthenticator;

namespace AwsDetail
{
// One of the log-in's two sets of cloud credentials as a handler holds it: guarded,
// handed out as copies, and renewed with the log-in when a call finds it ran out.
class RenewingCredentials
{
public:
    // storageSet: the storage set; else the machines' and remote commands' set.
    RenewingCredentials(UserAuthenticator* authenticator, bool storageSet)
        : m_authenticator(authenticator), m_storageSet(storageSet)
    {
    }

    // Takes the set and the user's id (the last ":" piece of its role id) from the log-in.
    void Take();
    void Clear();
    CloudApi::Credentials Get() const;
    std::string UserId() const;

    // The call with the current credentials and user id; when they ran out, the log-in
    // renews them and the call is repeated once with the renewed ones. Without
    // credentials nothing is called.
    CloudApi::Outcome Call(const std::function<CloudApi::Outcome(const CloudApi::Credentials&,
                                                                 const std::string&)>& call);

private:
    UserAuthenticator* m_authenticator;
    bool m_storageSet;
    mutable std::mutex m_mutex;
    CloudApi::Credentials m_credentials;
    std::string m_userId;
};
} // namespace AwsDetail
