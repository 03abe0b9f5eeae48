#pragma once
#include <boost/regex.hpp>
#include <json/value.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class VoiceCommandServices;

namespace VoiceCmd::Detail
{
// One compiled expression of the grammar (Perl syntax, case-sensitive).
struct Pattern
{
    explicit Pattern(const std::string& text) : regex(text) {}
    boost::regex regex;
};

// The log of the sentences, shared by the manager and the completion of its upload: the
// completion holds it weakly and does nothing once the manager has written its last log.
struct LogState
{
    std::mutex mutex;
    Json::Value document;
    std::vector<std::string> valid;
    std::vector<std::string> invalid;
    // Set under the mutex once the manager has written the log at its end.
    bool closed = false;
};

// Shows the text on the HUD for 5000 ms, word-wrapped to 1200 points in the style
// "Heading1", centred; bytes that are not UTF-8 are replaced so that the text engine
// shows the rest. Nothing without a HUD.
void ShowOnHud(VoiceCommandServices* core, const std::string& text);

// The text without the white space of the C locale at both ends.
std::string Trimmed(const std::string& text);
} // namespace VoiceCmd::Detail

class KeyFrameManager;
namespace VoiceCmd::Detail
{
// When key frames are active and the world-state track has a key frame at the current
// time, that key frame records the scene as it now is.
void RefreshWorldStateKeyFrame(KeyFrameManager* keyFrames);
} // namespace VoiceCmd::Detail

namespace VoiceCmd::Detail
{
// The words of the answers.
inline const char* OnOff(bool on)
{
    return on ? "on" : "off";
}
inline const char* EnabledDisabled(bool on)
{
    return on ? "enabled" : "disabled";
}
inline const char* ShowingHiding(bool on)
{
    return on ? "showing" : "hiding";
}
// The answers of the switches: "Already showing <feature>" or "Already hiding <feature>"
// as asked; "<name> already enabled" or "... disabled" as asked; "<name> turned on" or
// "... off" as written.
inline std::function<std::string(bool)> Already(const std::string& feature)
{
    return [feature](bool asked)
    { return std::string("Already ") + ShowingHiding(asked) + " " + feature; };
}
inline std::function<std::string(bool)> AlreadyEnabled(const std::string& name)
{
    return [name](bool asked) { return name + " already " + EnabledDisabled(asked); };
}
inline std::function<std::string(bool)> TurnedOnOff(const std::string& name)
{
    return [name](bool on) { return name + " turned " + OnOff(on); };
}
} // namespace VoiceCmd::Detail
