#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace VoiceCmd
{
// One matched spoken command: its id and, per keyword id of the command, the keyword's
// first capture group ("" when the keyword was not found); entry 0 holds the whole
// sentence as it was received.
struct VoiceCommandEvent
{
    int32_t commandId = 0;
    std::map<int32_t, std::string> keywords;
};
} // namespace VoiceCmd
