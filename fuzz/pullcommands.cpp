// The classroom dashboard's answer of pending commands: any bytes give the commands to run
// or a reason, and every command taken is one of the five with an argument within bounds.
#include "cloudxr/detail/DashboardCommands.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const Ve::Result<std::vector<Dashboard::Command>> commands = Dashboard::ParseCommands(body);
    if (!commands)
        return commands.Reason().empty() ? (std::abort(), 0) : 0;
    if (commands.Value().size() > Dashboard::kMaxCommands)
        std::abort();
    for (const Dashboard::Command& command : commands.Value())
    {
        uint32_t code = 0;
        if (!Dashboard::CommandCode(command.name, code) || code != command.code ||
            command.argument.size() > Dashboard::kMaxArgumentBytes)
            std::abort();
    }
    return 0;
}
