#include "sphinxvoicecontroller/VoiceCommandManager.h"

#include "hud/HUD.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "sphinxvoicecontroller/VoiceCommandEvent.h"
#include "sphinxvoicecontroller/VoiceCommandServices.h"
#include "sphinxvoicecontroller/detail/VoiceCommandDetail.h"
#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"
#include "sphinxvoicecontroller/voicecommandhandlers/ProjectFeatureVoiceCommandHandler.h"
#include "sphinxvoicecontroller/voicecommandhandlers/SettingsVoiceCommandHandler.h"
#include "sphinxvoicecontroller/voicecommandhandlers/VisualizationVoiceCommandHandler.h"

#include <utf8.h>

#include <cctype>
#include <iterator>
#include <stdexcept>

namespace VoiceCmd
{
namespace Detail
{
void ShowOnHud(VoiceCommandServices* core, const std::string& text)
{
    HUD* hud = core ? core->GetHUD() : nullptr;
    if (!hud)
        return;
    std::string shown;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(shown));
    // The text engine's resolution belongs to whoever set it: the wrap uses it as it is.
    TextEngine& engine = TextEngine::Instance();
    if (engine.IsInitialized())
    {
        std::string wrapped =
            engine.GetWordWrappedString(shown, 1200, engine.GetFontStyle("Heading1"));
        // The wrap leaves a blank at the end of each line, which would widen the panel.
        while (!wrapped.empty() && wrapped.back() == ' ')
            wrapped.pop_back();
        if (!wrapped.empty() || shown.empty())
            shown = std::move(wrapped);
    }
    hud->ShowText(shown, 5000, 0.0003f, glm::vec2(0.0f));
}

void RefreshWorldStateKeyFrame(KeyFrameManager* keyFrames)
{
    if (!keyFrames)
        return;
    const KeyFrameSpan span = keyFrames->GetKeyFrameTime(1);
    if (!keyFrames->GetAreKeyFramesActive() || (span.time == -1 && span.hold == -1))
        return;
    if (const std::shared_ptr<ITrack> track = keyFrames->GetKeyFrameTrack(1))
        track->AddKeyFrame(span.time, span.hold, false);
}

std::string Trimmed(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}
} // namespace Detail

namespace
{
// A search that the expression engine gives up (too complex for the sentence) is taken
// as no match, with its reason.
bool SearchSentence(const Detail::Pattern& pattern, const std::string& text, boost::smatch& match)
{
    try
    {
        return boost::regex_search(text, match, pattern.regex);
    }
    catch (const std::runtime_error& error)
    {
        Print(LogLevel::Warning, "Voice command not matched: %s", error.what());
        return false;
    }
}
} // namespace

VoiceCommandManager::VoiceCommandManager(VoiceCommandServices* core)
    : m_core(core), m_log(std::make_shared<Detail::LogState>())
{
    if (Qe::FileSystem::IsFile(kLogFile, Qe::Location::ProgramData))
    {
        LoadLog();
        bool hasEntries = false;
        {
            std::lock_guard<std::mutex> lock(m_log->mutex);
            Json::Value& document = m_log->document;
            hasEntries = document.isObject() && ((document["ValidVoiceCommands"].isArray() &&
                                                  !document["ValidVoiceCommands"].empty()) ||
                                                 (document["InvalidVoiceCommands"].isArray() &&
                                                  !document["InvalidVoiceCommands"].empty()));
        }
        if (hasEntries)
            UploadLog();
    }
    for (const Grammar::Keyword& keyword : Grammar::Keywords())
        m_keywords[keyword.id] = std::make_shared<const Detail::Pattern>(keyword.pattern);
}

VoiceCommandManager::~VoiceCommandManager()
{
    AppendToLog(false);
    // The handlers leave the event manager before the tables go.
    m_handlers.clear();
}

void VoiceCommandManager::RegisterHandlers()
{
    m_handlers.push_back(std::make_unique<VisualizationVoiceCommandHandler>(m_core));
    m_handlers.push_back(std::make_unique<ProjectFeatureVoiceCommandHandler>(m_core));
    m_handlers.push_back(std::make_unique<SettingsVoiceCommandHandler>(m_core));
}

void VoiceCommandManager::RegisterCommand(int32_t id, const std::string& pattern,
                                          const std::vector<int32_t>& keywords)
{
    m_commands[id] = std::make_shared<const Detail::Pattern>(pattern);
    m_commandKeywords[id] = keywords;
}

void VoiceCommandManager::ProcessText(Qe::EventManager* events, const std::string& text)
{
    std::map<int32_t, std::string> keywords;
    int32_t id = Grammar::kNoCommand;
    Match(text, id, keywords);
    Execute(events, id, keywords);
}

void VoiceCommandManager::Match(const std::string& text, int32_t& id,
                                std::map<int32_t, std::string>& keywords) const
{
    id = Grammar::kNoCommand;
    keywords.clear();
    keywords[0] = text;
    if (text.size() > kMaxSentenceBytes)
    {
        Print(LogLevel::Warning, "Voice command not matched: %zu bytes is longer than %zu",
              text.size(), kMaxSentenceBytes);
        return;
    }
    boost::smatch match;
    for (const auto& [commandId, pattern] : m_commands)
    {
        if (!SearchSentence(*pattern, text, match))
            continue;
        id = commandId;
        for (int32_t keyword : m_commandKeywords.at(commandId))
        {
            boost::smatch found;
            const bool hit = SearchSentence(*m_keywords.at(keyword), text, found);
            keywords[keyword] = hit && found[1].matched ? found[1].str() : std::string();
        }
        return;
    }
}

void VoiceCommandManager::Execute(Qe::EventManager* events, int32_t id,
                                  const std::map<int32_t, std::string>& keywords)
{
    auto sentence = keywords.find(0);
    if (id != Grammar::kNoCommand)
    {
        if (events)
            events->Dispatch(VoiceCommandEvent{id, keywords}, Qe::AllChannels);
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->valid.push_back(sentence != keywords.end() ? sentence->second : std::string());
        if (m_log->valid.size() > kMaxLogEntries)
            m_log->valid.erase(m_log->valid.begin());
        return;
    }
    if (sentence == keywords.end())
    {
        VE_LOG_WARNING("Unknown voice command: %d", id);
        return;
    }
    ShowUnmatched(sentence->second);
}

void VoiceCommandManager::ShowUnmatched(const std::string& text)
{
    // A refused long sentence is kept and shown by its beginning only.
    std::string trimmed = Detail::Trimmed(text.substr(0, kMaxSentenceBytes));
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->invalid.push_back(trimmed);
        if (m_log->invalid.size() > kMaxLogEntries)
            m_log->invalid.erase(m_log->invalid.begin());
    }
    Detail::ShowOnHud(m_core, "I didn\u2019t catch that. I heard: \"" + trimmed + "\"");
    VE_LOG_WARNING("Unknown voice command: %s", text.substr(0, kMaxSentenceBytes).c_str());
}
} // namespace VoiceCmd
