#pragma once

class Core;

namespace VoiceCmd
{
// Stand-in: the voice-command grammar and its handlers.
class VoiceCommandManager
{
public:
    explicit VoiceCommandManager(Core* /*core*/) {}
    void RegisterHandlers() {}
};
} // namespace VoiceCmd
