#include "audio/wavewriter/WaveWriter.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "presentations/PresentationManager.h"
#include "presentations/PresentationServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "taskmanager/TaskManager.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <json/json.h>
#include <sstream>

namespace fs = std::filesystem;

std::string PresentationManager::SafeFileName(const std::string& name)
{
    return PresentationWriters::SafeFileName(name);
}

std::string PresentationManager::FormatQuizTime(float seconds)
{
    const long long whole = std::llround(double(seconds));
    const long long total = whole < 0 ? 0 : whole;
    char text[64];
    std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

std::string PresentationManager::QuoteCsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
    {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::pair<int32_t, int32_t> PresentationManager::WriteQuizResults()
{
    if (m_currentPresentation.learningModules.empty())
        return {0, 0};
    const std::string fileName = SafeFileName(m_currentPresentation.header.title) + "_" +
                                 Qe::FileSystem::GenDateTimeSecStr() + ".csv";
    Qe::FileHandle file = Qe::FileSystem::OpenFile(fs::path(fileName), Qe::IFile::FILE_WRITE,
                                                   Qe::Location::Documents);
    if (!file.Valid())
        return {0, 0};
    std::string text = "Explanation,Completed,Time (hrs:mins:secs),Chosen Answer,Correct "
                       "Answer,Points Earned,Possible Points";
    int32_t earned = 0;
    int32_t possible = 0;
    for (const LearningModule& module : m_currentPresentation.learningModules)
    {
        for (const LearningModule::ExerciseInfo& info : module.GetExercises())
        {
            if (!info.exercise)
                continue;
            const IExercise::Results results = info.exercise->GetResults();
            const bool completed = info.exercise->GetIsCompleted();
            text += '\n';
            text += QuoteCsvField(results.explanation);
            text += completed ? ",Yes," : ",No,";
            text += FormatQuizTime(results.elapsedTimeSeconds);
            text += ',';
            text += QuoteCsvField(results.selectedAnswer);
            text += ',';
            text += QuoteCsvField(results.correctAnswer);
            text += ',';
            text += std::to_string(results.earnedPoints);
            text += ',';
            text += std::to_string(results.possiblePoints);
            earned += results.earnedPoints;
            possible += results.possiblePoints;
        }
    }
    file.Write(text.data(), text.size());
    file.Flush();
    file.Close();
    if (m_services)
        m_services->UploadQuizResults(
            Qe::FileSystem::GetAbsolutePath(fs::path(fileName), Qe::Location::Documents).string(),
            fileName);
    return {earned, possible};
}

namespace
{
bool ReadJsonFile(const fs::path& path, Json::Value& value)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    Json::CharReaderBuilder rules = JsonText::DefaultRules();
    rules["collectComments"] = true;
    std::string errors;
    return JsonText::Parse(rules, text.str(), value, errors) && value.isObject();
}

bool WriteBytes(const fs::path& path, const char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
    return bool(out.flush());
}

// Joins the per-narration transcriptions onto the presentation's timeline; false when one
// could not be read (the others are still merged).
bool MergeTranscriptions(const PresentationFile& presentation, const fs::path& folder,
                         const std::string& stem)
{
    bool success = true;
    Json::Value merged(Json::objectValue);
    int j = 0;
    float offset = 0.0f;
    for (size_t n = 0; n < presentation.narrations.size(); ++n)
    {
        const fs::path part = folder / (stem + std::to_string(n) + "Transcription.json");
        Json::Value transcription;
        if (!ReadJsonFile(part, transcription))
        {
            VE_LOG_ERROR("We failed to properly process subtitles for the narration");
            success = false;
        }
        else
        {
            for (int k = 0; transcription.isMember(std::to_string(k)); ++k)
            {
                const Json::Value& member = transcription[std::to_string(k)];
                // A member of the wrong shape is left out; the numbering stays consecutive.
                if (!member.isObject() || !member["end"].isNumeric())
                {
                    VE_LOG_WARNING("Transcription member %d of narration %zu is no timed text.", k,
                                   n);
                    continue;
                }
                Json::Value& out = merged[std::to_string(j++)];
                out["text"] = member["text"].isString() ? member["text"] : Json::Value("");
                out["end"] = member["end"].asFloat() + offset;
            }
        }
        std::error_code error;
        fs::remove(part, error);
        offset += float(presentation.narrations[n].narrationDurationSeconds);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "   ";
    const std::string text = Json::writeString(writer, merged);
    return WriteBytes(folder / (stem + "Transcription.json"), text.data(), text.size()) && success;
}
} // namespace

void PresentationManager::GenerateSubtitles(const std::string& path)
{
    if (!m_services)
        return;
    const PresentationFile presentation = ReadPresentationFile(path, Qe::Location::ProgramData);
    const bool perNarration = presentation.header.formatVersion >= 4;
    const std::string stem = SafeFileName(fs::path(path).stem().string());
    const fs::path inputBase = fs::path("whisperInput") / stem;
    const fs::path inputFolder =
        Qe::FileSystem::GetAbsolutePath(fs::path("whisperInput"), Qe::Location::ProgramData);
    std::error_code error;
    fs::create_directories(inputFolder, error);
    const fs::path audioInput = inputFolder / (stem + (perNarration ? ".mp3" : ".wav"));
    fs::remove(audioInput, error);
    m_services->ShowHudText(
        "We are generating subtitles for this presentation\nit may take a few minutes", 300000);

    PresentationServices* services = m_services;
    const std::string key = services->GetPresentationLibrary()
                                ? services->GetPresentationLibrary()->GetEncryptionKey()
                                : std::string();
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [services, path, stem, inputFolder, audioInput, perNarration,
         key](TaskManager::Task::Completion& completion)
        {
            // The task reads its own copy and touches no member of the manager.
            const PresentationFile copy =
                ReadPresentationFrom(path, Qe::Location::ProgramData, key);
            const fs::path transcriptions = Qe::FileSystem::GetAbsolutePath(
                fs::path("whisperTranscriptions"), Qe::Location::ProgramData);
            std::error_code error;
            fs::create_directories(transcriptions, error);
            bool success = true;
            if (perNarration)
            {
                for (size_t n = 0; n < copy.narrations.size(); ++n)
                {
                    const fs::path mp3 = inputFolder / (stem + std::to_string(n) + ".mp3");
                    Qe::FileHandle track = copy.narrations[n].narrationAudioTrack;
                    if (track.Valid())
                        WriteBytes(mp3, track.GetPointerConst(), track.GetSize());
                    else
                    {
                        VE_LOG_ERROR("Audio recording for presentation named '%s' not found. "
                                     "Now playing silently.",
                                     (fs::path("whisperInput") / stem).string().c_str());
                        success = false;
                    }
                    if (!services->TranscribeFile(
                            mp3.string(),
                            (transcriptions / (stem + std::to_string(n) + "Transcription.json"))
                                .string()))
                        success = false;
                    fs::remove(mp3, error);
                }
                if (!success)
                    VE_LOG_ERROR("Whisper didn't generate subtitles from an mp3 for some reason");
                else
                    success = MergeTranscriptions(copy, transcriptions, stem);
            }
            else
            {
                WaveWriter writer;
                success = writer.WritePresentationAudio(copy, stem);
                if (success)
                    success = services->TranscribeFile(
                        audioInput.string(),
                        (transcriptions / (stem + "Transcription.json")).string());
                else
                    VE_LOG_ERROR("Failed to export presentation audio");
            }
            completion = [services, success]
            {
                services->ShowHudText(success ? "We are done generating subtitles"
                                              : "We failed to generate subtitles.\nPlease contact "
                                                "us for support",
                                      5000);
            };
        }));
}
