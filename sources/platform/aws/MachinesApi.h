#pragma once
#include "common/VeApi.h"
#include "platform/aws/CloudRequest.h"

#include <string>
#include <vector>

namespace CloudApi
{
// One cloud machine: its id and its state's name as the service spells it
// ("pending", "running", "shutting-down", "terminated", "stopping", "stopped").
struct VE_API MachineInstance
{
    std::string instanceId;
    std::string state;
};

// The machines whose tag "UserID" is userId, every page of the answer followed.
VE_API Outcome DescribeInstances(const Credentials& credentials, const std::string& userId,
                                 std::vector<MachineInstance>& instances);
// Asks the service to start (or stop) the machine.
VE_API Outcome StartInstance(const Credentials& credentials, const std::string& instanceId);
VE_API Outcome StopInstance(const Credentials& credentials, const std::string& instanceId);

// The instances of one page of a DescribeInstances answer and its continuation
// token; false with the reason when the answer is not such a page.
VE_API bool ReadInstancesPage(std::string_view xml, std::vector<MachineInstance>& instances,
                              std::string& nextToken, std::string& reason);

// Runs a PowerShell command on the machine through the remote-commands service; the
// working directory goes along only when it is not empty. The command's own run is
// not followed.
VE_API Outcome SendPowerShellCommand(const Credentials& credentials, const std::string& instanceId,
                                     const std::string& command,
                                     const std::string& workingDirectory);
// The command id of a SendCommand answer; false with the reason when there is none.
VE_API bool ReadSendCommandAnswer(std::string_view json, std::string& commandId,
                                  std::string& reason);
} // namespace CloudApi
