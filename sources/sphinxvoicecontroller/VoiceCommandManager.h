#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VoiceCommandHandler;
class VoiceCommandServices;
namespace Qe
{
class EventManager;
}

namespace VoiceCmd
{
namespace Detail
{
struct Pattern;
struct LogState;
} // namespace Detail

// Turns one transcribed sentence (lower case, as the voice tool hands it over) into at
// most one command: the commands are tried in ascending id, the first whose expression
// occurs in the sentence wins, its keywords are extracted and a VoiceCommandEvent goes to
// every handler. A sentence that matches nothing is answered on the HUD. The sentences of
// a run are kept in a scrambled log file, which is uploaded at the next start to the
// back end when one is configured (https only). Main thread, but for the log, whose
// upload completes on an HTTP worker.
class VE_API VoiceCommandManager
{
public:
    // Loads the log file when there is one and starts its upload when it holds anything;
    // then builds the keyword expressions. Makes no handler.
    explicit VoiceCommandManager(VoiceCommandServices* core);
    // Writes the log (this run's sentences appended) in the calling thread.
    ~VoiceCommandManager();
    VoiceCommandManager(const VoiceCommandManager&) = delete;
    VoiceCommandManager& operator=(const VoiceCommandManager&) = delete;

    // Makes the visualization, project-feature and settings handlers, in that order; each
    // registers its commands and listens to the voice-command event.
    void RegisterHandlers();
    // Compiles the pattern and stores it and the keyword list under the id, replacing
    // what was there.
    void RegisterCommand(int32_t id, const std::string& pattern,
                         const std::vector<int32_t>& keywords);
    void ProcessText(Qe::EventManager* events, const std::string& text);
    // id 28 and entry 0 alone when nothing matched.
    void Match(const std::string& text, int32_t& id,
               std::map<int32_t, std::string>& keywords) const;
    void Execute(Qe::EventManager* events, int32_t id,
                 const std::map<int32_t, std::string>& keywords);

    // The log file.
    void LoadLog();
    void UploadLog();
    void AppendToLog(bool background);

    // Longest sentence matched; a longer one is refused with its length.
    static constexpr size_t kMaxSentenceBytes = 1024;
    // Most sentences kept per list of the log (the oldest go first), and the largest log
    // file read.
    static constexpr size_t kMaxLogEntries = 1000;
    static constexpr size_t kMaxLogFileBytes = 1 << 20;
    // The log file under ProgramData.
    static const char* const kLogFile;

private:
    void ShowUnmatched(const std::string& text);

    VoiceCommandServices* m_core;
    std::map<int32_t, std::shared_ptr<const Detail::Pattern>> m_commands;
    std::map<int32_t, std::vector<int32_t>> m_commandKeywords;
    std::map<int32_t, std::shared_ptr<const Detail::Pattern>> m_keywords;
    std::vector<std::unique_ptr<VoiceCommandHandler>> m_handlers;
    // The log document, the file and the two lists, shared with the upload's completion.
    std::shared_ptr<Detail::LogState> m_log;
};
} // namespace VoiceCmd
