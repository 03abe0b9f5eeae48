#include "aws/SSMHandler.h"

#include "logging/Print.h"
#include "platform/aws/MachinesApi.h"

SSMHandler::SSMHandler(UserAuthenticator* authenticator) : m_credentials(authenticator, false) {}

void SSMHandler::SetCredentials()
{
    m_credentials.Take();
}

void SSMHandler::ClearCredentials()
{
    m_credentials.Clear();
}

bool SSMHandler::SendPowerShellCommand(const std::string& instanceID, const std::string& command,
                                       const std::string& workingDirectory)
{
    const CloudApi::Outcome outcome = m_credentials.Call(
        [&](const CloudApi::Credentials& credentials, const std::string&) {
            return CloudApi::SendPowerShellCommand(credentials, instanceID, command,
                                                   workingDirectory);
        });
    if (!outcome.ok)
        VE_LOG_ERROR("SSM error running PowerShell command: %s", outcome.errorMessage.c_str());
    return outcome.ok;
}
