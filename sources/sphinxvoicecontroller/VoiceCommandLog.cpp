#include "sphinxvoicecontroller/VoiceCommandManager.h"

#include "configsettings/ConfigManager.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "sphinxvoicecontroller/detail/VoiceCommandDetail.h"
#include "taskmanager/TaskManager.h"

#include <json/reader.h>
#include <json/writer.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace VoiceCmd
{
const char* const VoiceCommandManager::kLogFile = "whisperTranscriptions/VoiceCommands.log";

namespace
{
// The back end of the spoken-command statistics in the settings' service table.
constexpr const char* kLogService = "backend";

// The log's text scrambled or unscrambled in place.
void ScrambleLog(std::string& text)
{
    const std::string key = ConfigManager::GetStringVariable("voiceCommandLogKey");
    if (!text.empty())
        Qe::Scramble(text.data(), text.size(), key.c_str());
}

// The log file unscrambled; empty with a reason when it cannot be read or is too large.
std::string ReadLogFile(std::string& reason)
{
    Qe::FileHandle file;
    try
    {
        file = Qe::FileSystem::OpenFile(std::string(VoiceCommandManager::kLogFile),
                                        Qe::IFile::FILE_READ, Qe::Location::ProgramData);
    }
    catch (const std::exception& error)
    {
        reason = error.what();
        return std::string();
    }
    if (!file.Valid())
    {
        reason = "the file cannot be opened";
        return std::string();
    }
    if (file.GetSize() > VoiceCommandManager::kMaxLogFileBytes)
    {
        reason = std::to_string(file.GetSize()) + " bytes is more than a log holds";
        return std::string();
    }
    std::string text = file.ReadAllText();
    ScrambleLog(text);
    return text;
}

// Appends the sentences to the array member, keeping the newest kMaxLogEntries.
void AppendSentences(Json::Value& document, const char* member,
                     const std::vector<std::string>& sentences)
{
    Json::Value& list = document[member];
    if (!list.isArray())
        list = Json::Value(Json::arrayValue);
    for (const std::string& sentence : sentences)
        list.append(sentence);
    if (list.size() > VoiceCommandManager::kMaxLogEntries)
    {
        Json::Value kept(Json::arrayValue);
        for (Json::ArrayIndex i = list.size() - VoiceCommandManager::kMaxLogEntries;
             i < list.size(); ++i)
            kept.append(list[i]);
        list = kept;
    }
}

// Scrambles the text and writes it as the log file; nothing when the file cannot be made.
void WriteLogFile(std::string text)
{
    ScrambleLog(text);
    Qe::FileHandle file;
    try
    {
        file = Qe::FileSystem::OpenFile(std::string(VoiceCommandManager::kLogFile),
                                        Qe::IFile::FILE_WRITE, Qe::Location::ProgramData);
    }
    catch (const std::exception& error)
    {
        Print(LogLevel::Warning, "The voice command log was not written: %s", error.what());
        return;
    }
    if (!file.Valid())
        return;
    file.WriteString(text);
    file = Qe::FileHandle();
    Qe::FileSystem::GrantAllUsersFilePermission(
        Qe::FileSystem::GetAbsolutePath(VoiceCommandManager::kLogFile, Qe::Location::ProgramData));
}
} // namespace

void VoiceCommandManager::LoadLog()
{
    std::lock_guard<std::mutex> lock(m_log->mutex);
    std::string reason;
    const std::string text = ReadLogFile(reason);
    m_log->document = Json::Value();
    if (!reason.empty())
    {
        VE_LOG_WARNING("Failed to read log file: %s", reason.c_str());
        VE_LOG_WARNING("Any existing log data has been lost");
        return;
    }
    if (std::string errors; !JsonText::Parse(text, m_log->document, errors))
    {
        VE_LOG_WARNING("Failed to parse log file: %s", errors.c_str());
        VE_LOG_WARNING("Any existing log data has been lost");
    }
    if (!m_log->document.isNull() && !m_log->document.isObject())
        m_log->document = Json::Value();
}

void VoiceCommandManager::UploadLog()
{
    // The sentences go only to a back end reached over https.
    Ve::Result<std::string> base = WebUtils::GetServiceBaseUrl(kLogService, true);
    if (!base)
    {
        Print(LogLevel::Info, "The voice command log is kept: %s", base.Reason().c_str());
        return;
    }
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::POST);
    request.SetUrl(*base + "/serverApp/logVoiceCommands");
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        std::string reason;
        const std::string text = ReadLogFile(reason);
        if (!reason.empty())
            return;
        request.SetData(text);
    }
    std::weak_ptr<Detail::LogState> log = m_log;
    request.SetOnFinished(
        [log](WebUtils::UrlResponsePtr response)
        {
            std::shared_ptr<Detail::LogState> state = log.lock();
            if (!state || !response || response->GetResponseCode() != 200)
                return;
            std::lock_guard<std::mutex> lock(state->mutex);
            // After the manager's last write the file holds this run's sentences.
            if (state->closed)
                return;
            state->document = Json::Value();
            std::error_code error;
            std::filesystem::remove(
                Qe::FileSystem::GetAbsolutePath(kLogFile, Qe::Location::ProgramData), error);
        });
    WebUtils::Service::GetInstance().AddRequest(request);
}

void VoiceCommandManager::AppendToLog(bool background)
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        Json::Value& document = m_log->document;
        if (!m_log->valid.empty())
            AppendSentences(document, "ValidVoiceCommands", m_log->valid);
        if (!m_log->invalid.empty())
            AppendSentences(document, "InvalidVoiceCommands", m_log->invalid);
        if (!background)
            m_log->closed = true;
        if (document.isNull() || (document.isObject() && document.empty()))
            return;
        text = Json::StyledWriter().write(document);
    }
    if (!background)
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        WriteLogFile(std::move(text));
        return;
    }
    std::shared_ptr<Detail::LogState> log = m_log;
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [log, text = std::move(text)](TaskManager::Task::Completion&)
        {
            std::lock_guard<std::mutex> lock(log->mutex);
            WriteLogFile(text);
        }));
}
} // namespace VoiceCmd
