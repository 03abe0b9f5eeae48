#pragma once
#include <string>

class Core;
namespace Qe
{
class EventManager;
}

namespace VoiceCmd
{
// Stand-in: the voice-command grammar and its handlers. It matches nothing; it keeps
// the last sentence it was given, which is all a caller can observe of it.
class VoiceCommandManager
{
public:
    explicit VoiceCommandManager(Core* /*core*/) {}
    void RegisterHandlers() {}
    void ProcessText(Qe::EventManager* /*events*/, const std::string& text) { m_lastText = text; }
    const std::string& GetLastText() const { return m_lastText; }

private:
    std::string m_lastText;
};
} // namespace VoiceCmd
