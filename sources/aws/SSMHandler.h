#pragma once
#include "aws/detail/RenewingCredentials.h"
#include "common/VeApi.h"

#include <string>

class UserAuthenticator;

// Runs a PowerShell command on one of the signed-in user's cloud machines through the
// remote-commands service, with the machines' credentials of the log-in. The call
// blocks its caller until the service answered; credentials that ran out are renewed
// once and the command sent once more. The command's text is never logged. Reached
// only from the host: no listener or dashboard hands commands to it.
class VE_API SSMHandler
{
public:
    explicit SSMHandler(UserAuthenticator* authenticator);

    void SetCredentials();
    // Forgets the credentials: later commands fail without sending anything.
    void ClearCredentials();

    // True when the service accepted the command. An empty working directory is left
    // out of the request.
    bool SendPowerShellCommand(const std::string& instanceID, const std::string& command,
                               const std::string& workingDirectory);

private:
    AwsDetail::RenewingCredentials m_credentials;
};
