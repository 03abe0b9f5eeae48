#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <string>
#include <vector>

// The voice-command grammar as data: the keyword expressions whose first capture group
// extracts an argument, the command expressions with their keyword lists, and the
// phrases a recogniser restricted to the grammar may answer. Everything that hears or
// matches a spoken command reads these tables, so that a phrase the recogniser can give
// always reaches a command and numbers come as digits, which is what the keywords read.
// No state; the tables are built once and never change.
namespace VoiceCmd::Grammar
{
// The id of a sentence that matched no command; never registered.
inline constexpr int32_t kNoCommand = 28;

struct Keyword
{
    int32_t id = 0;
    const char* pattern = "";
};

struct Command
{
    int32_t id = 0;
    // Carries word boundaries at both ends, so that a command word inside a longer word
    // ("bathroom", "sublabels") does not run the command.
    const char* pattern = "";
    std::vector<int32_t> keywords;
};

// The fourteen keyword expressions, ids 1 to 14.
VE_API const std::vector<Keyword>& Keywords();
// Every command, ids 0 to 27 without 16, in ascending id.
VE_API const std::vector<Command>& Commands();
// The command of that id; throws std::out_of_range for an id the grammar lacks.
VE_API const Command& CommandById(int32_t id);

// One phrase the recogniser may answer: the words spoken (lower case, dictionary words
// only), the sentence handed to the grammar for it (numbers as digits) and the command
// that sentence runs.
struct Phrase
{
    std::string spoken;
    std::string text;
    int32_t command = kNoCommand;
};
// Every phrase, each spoken form once, in a fixed order.
VE_API const std::vector<Phrase>& Phrases();
} // namespace VoiceCmd::Grammar
