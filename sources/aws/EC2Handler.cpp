#include "aws/EC2Handler.h"

#include "logging/Print.h"
#include "platform/aws/MachinesApi.h"

EC2Handler::EC2Handler(UserAuthenticator* authenticator) : m_credentials(authenticator, false) {}

void EC2Handler::SetCredentials()
{
    m_credentials.Take();
}

void EC2Handler::ClearCredentials()
{
    m_credentials.Clear();
}

EC2Handler::InstanceDetailsList EC2Handler::DescribeInstances()
{
    std::vector<CloudApi::MachineInstance> found;
    const CloudApi::Outcome outcome = m_credentials.Call(
        [&found](const CloudApi::Credentials& credentials, const std::string& userId)
        {
            // An empty id would be a filter nobody matches, or everybody's machines.
            if (userId.empty())
                return CloudApi::Outcome::Failure("The log-in names no user for the machines");
            return CloudApi::DescribeInstances(credentials, userId, found);
        });
    InstanceDetailsList list;
    if (!outcome.ok)
    {
        VE_LOG_ERROR("EC2 error describing instances: %s", outcome.errorMessage.c_str());
        return list;
    }
    for (const CloudApi::MachineInstance& instance : found)
        list.push_back({instance.instanceId, instance.state});
    return list;
}

bool EC2Handler::StartInstance(const std::string& instanceID)
{
    const CloudApi::Outcome outcome = m_credentials.Call(
        [&instanceID](const CloudApi::Credentials& credentials, const std::string&)
        { return CloudApi::StartInstance(credentials, instanceID); });
    if (!outcome.ok)
        VE_LOG_ERROR("EC2 error starting instance %s: %s", instanceID.c_str(),
                     outcome.errorMessage.c_str());
    return outcome.ok;
}

bool EC2Handler::StopInstance(const std::string& instanceID)
{
    const CloudApi::Outcome outcome = m_credentials.Call(
        [&instanceID](const CloudApi::Credentials& credentials, const std::string&)
        { return CloudApi::StopInstance(credentials, instanceID); });
    if (!outcome.ok)
        VE_LOG_ERROR("EC2 error starting instance %s: %s", instanceID.c_str(),
                     outcome.errorMessage.c_str());
    return outcome.ok;
}
