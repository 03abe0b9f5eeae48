#pragma once
#include "aws/detail/RenewingCredentials.h"
#include "common/VeApi.h"

#include <string>
#include <vector>

class UserAuthenticator;

// The signed-in user's cloud machines: lists the machines tagged with the user's id
// ("UserID") and starts or stops one, with the machines' credentials of the log-in.
// Every call runs on the caller's thread and blocks it until the service answered.
// Credentials that ran out ("ExpiredToken") are renewed with the log-in once, and the
// call is repeated once with the renewed credentials. Without credentials (before
// SetCredentials, after ClearCredentials) nothing is sent.
class VE_API EC2Handler
{
public:
    struct InstanceDetails
    {
        std::string instanceID;
        // "pending", "running", "shutting-down", "terminated", "stopping" or "stopped".
        std::string instanceState;
    };
    using InstanceDetailsList = std::vector<InstanceDetails>;

    explicit EC2Handler(UserAuthenticator* authenticator);

    // Takes the machines' credentials and the user's id (the last ":" piece of the
    // role id) from the log-in.
    void SetCredentials();
    // Forgets credentials and user id: later calls fail without sending anything.
    void ClearCredentials();

    // The user's machines, every page of the answer; empty on failure.
    InstanceDetailsList DescribeInstances();
    // True when the service accepted the request.
    bool StartInstance(const std::string& instanceID);
    bool StopInstance(const std::string& instanceID);

private:
    AwsDetail::RenewingCredentials m_credentials;
};
