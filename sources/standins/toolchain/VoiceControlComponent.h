#pragma once
#include <atomic>

// Stand-in: the voice-command tool component. Only its process-wide listening flag, set
// while a voice command is recorded (never, until the tool chain exists).
class VoiceControlComponent
{
public:
    static bool IsListening() { return ListeningFlag().load(); }
    static void SetListening(bool listening) { ListeningFlag().store(listening); }

private:
    static std::atomic<bool>& ListeningFlag()
    {
        static std::atomic<bool> listening{false};
        return listening;
    }
};
