#include "narration/NarrationPlayer.h"

#include "audio/audioplayer/AudioPlayer.h"
#include "configsettings/ConfigManager.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "narration/NarrationServices.h"
#include "narration/detail/NarrationPlayerDetail.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <json/reader.h>
#include <json/value.h>
#include <sstream>

void NarrationPlayer::SetSpeed(int index, float multiplier)
{
    m_playbackSpeedIndex = index;
    m_timeMultiplier = multiplier;
    if (m_audioPlayer->IsOpen())
        m_audioPlayer->SetTempo(multiplier);
    if (m_services)
        m_services->UpdatePlaybackSpeed();
    PerformPlaybackSpeedCallback();
}

void NarrationPlayer::ChangePlaybackSpeed(bool faster)
{
    const std::vector<float> speeds = GetPlaybackSpeeds();
    const int index =
        std::clamp(m_playbackSpeedIndex + (faster ? 1 : -1), 0, int(speeds.size()) - 1);
    if (index == m_playbackSpeedIndex)
        return;
    SetSpeed(index, speeds[size_t(index)]);
}

void NarrationPlayer::SetNextTimeMultiplier(float multiplier)
{
    if (multiplier == m_timeMultiplier)
        return;
    const std::vector<float> speeds = GetPlaybackSpeeds();
    const auto found = std::find(speeds.begin(), speeds.end(), multiplier);
    SetSpeed(found == speeds.end() ? int(speeds.size()) - 1 : int(found - speeds.begin()),
             multiplier);
}

void NarrationPlayer::ClearSubtitles()
{
    m_subtitleEndSeconds = 0.0f;
    m_subtitleIndex = 0;
    m_hasSubtitles = false;
    m_subtitlesExhausted = false;
    m_subtitles.reset();
}

void NarrationPlayer::LoadSubtitles()
{
    ClearSubtitles();
    if (!m_services)
        return;
    // The stem: the presentation file's name up to its first ".".
    const std::string file =
        std::filesystem::path(m_services->GetCurrentPresentationFilePath()).filename().string();
    const std::string stem = file.substr(0, file.find('.'));
    if (stem.empty())
        return;
    const std::filesystem::path path = Qe::FileSystem::GetAbsolutePath(
        std::filesystem::path("whisperTranscriptions") /
            (NarrationDetail::SafeFileName(stem) + "Transcription.json"),
        Qe::Location::ProgramData);
    std::error_code error;
    m_hasSubtitles = std::filesystem::is_regular_file(path, error);
    if (!m_hasSubtitles)
        return;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string errors;
    m_subtitles = std::make_unique<Json::Value>();
    if (!JsonText::Parse(text.str(), *m_subtitles, errors) || !m_subtitles->isObject())
    {
        VE_LOG_ERROR("We failed to properly process subtitles for the narration");
        ClearSubtitles();
    }
}

// An entry's end and text, when the entry is an object with a numeric end and a text.
static bool SubtitleEntry(const Json::Value* subtitles, int index, double& end, std::string& text)
{
    const std::string key = std::to_string(index);
    if (!subtitles || !subtitles->isObject() || !subtitles->isMember(key))
        return false;
    const Json::Value& entry = (*subtitles)[key];
    if (!entry.isObject() || !entry["end"].isNumeric())
        return false;
    end = entry["end"].asDouble();
    text = entry["text"].isString() ? entry["text"].asString() : std::string();
    return true;
}

void NarrationPlayer::AdvanceSubtitles(double now)
{
    while (!m_subtitlesExhausted && now > double(m_subtitleEndSeconds))
    {
        double end = 0.0;
        std::string text;
        if (!SubtitleEntry(m_subtitles.get(), m_subtitleIndex, end, text))
        {
            m_subtitleEndSeconds = float(NarrationDetail::k_subtitlesEnd);
            m_subtitlesExhausted = true;
            return;
        }
        m_subtitleEndSeconds = float(end);
        ++m_subtitleIndex;
    }
}

void NarrationPlayer::ShowSubtitle(double now)
{
    double end = 0.0;
    std::string text;
    if (m_subtitlesExhausted || !SubtitleEntry(m_subtitles.get(), m_subtitleIndex - 1, end, text))
        return;
    const glm::vec2 position =
        m_services->GetVRSelectorState() > 1 ? glm::vec2(0.0f, -0.35f) : glm::vec2(-0.15f, -0.45f);
    const double seconds = double(m_subtitleEndSeconds) - now + 1.0;
    m_services->ShowHudText(m_services->WordWrap(text, 2000), int(seconds * 1000.0), 0.0003f,
                            position);
}

void NarrationPlayer::UpdateSubtitles()
{
    if (!m_hasSubtitles || !m_services || !ConfigManager::GetBoolVariable("enableSubtitles"))
        return;
    const double now = m_services->GetPresentationElapsedSeconds();
    if (now > double(m_subtitleEndSeconds))
    {
        AdvanceSubtitles(now);
        ShowSubtitle(now);
    }
    else if (!m_services->IsHudShowingText())
        ShowSubtitle(now);
}
