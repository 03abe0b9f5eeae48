#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The dashboard's pending commands: an answer body holding a JSON array of strings, each
// "<command> <argument>" (a string without a blank is both command and argument). Only
// the five dashboard commands are taken, each with the local channel's command code.
namespace Dashboard
{
inline constexpr size_t kMaxCommands = 10000;
inline constexpr size_t kMaxArgumentBytes = 64 * 1024;
inline constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

struct Command
{
    std::string name; // "-l", "-p", "-m", "-t" or "-w"
    uint32_t code = 0;
    std::string argument;
};

// The command code of a dashboard command's name; false for any other name.
bool CommandCode(std::string_view name, uint32_t& code);

// The commands to run, in order; commands of other names are left out. An empty body is
// no command. A body that is not a JSON array of strings, holds more than kMaxCommands
// items or an argument over kMaxArgumentBytes is refused whole with the reason.
Ve::Result<std::vector<Command>> ParseCommands(std::string_view body);
} // namespace Dashboard
