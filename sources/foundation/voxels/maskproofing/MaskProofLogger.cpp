#include "foundation/voxels/maskproofing/MaskProofLogger.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <exception>
#include <filesystem>

namespace
{
int64_t Now()
{
    return int64_t(std::time(nullptr));
}

std::string TimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%dT%TZ", &utc);
    return text;
}

// The caller builds the name from a project's name; a separator or ".." would put the
// log outside the documents folder.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}
} // namespace

void MaskProofLogger::WriteLine(const std::string& event)
{
    // A failed write loses one line of the log, not the session.
    const std::string line = TimeStamp() + "," + event + "\n";
    m_file.Write(line.data(), line.size());
}

bool MaskProofLogger::BeginSession(const std::string& name, uint16_t labelCount)
{
    if (m_running || m_file.Valid())
    {
        VE_LOG_ERROR("Could not begin MaskProofLogger session; another session is already "
                     "running.");
        return false;
    }
    Qe::FileHandle file;
    if (IsPlainFileName(name))
    {
        try
        {
            file = Qe::FileSystem::OpenFile(std::filesystem::path(name + ".csv"),
                                            Qe::IFile::FILE_WRITE, Qe::Location::Documents);
        }
        catch (const std::exception&)
        {
            file = Qe::FileHandle();
        }
    }
    if (!file.Valid())
    {
        VE_LOG_ERROR("Could not open log file with name %s", name.c_str());
        return false;
    }
    m_file = std::move(file);
    WriteLine("BEGIN," + std::to_string(labelCount));
    m_labelsAtBegin = labelCount;
    m_running = true;
    m_sessionStart = Now();
    m_merges = 0;
    m_deletions = 0;
    m_labelsAdded = 0;
    return true;
}

bool MaskProofLogger::LogDelete(uint16_t label)
{
    if (!m_file.Valid())
    {
        VE_LOG_ERROR("Could not log DELETE; no session is currently running.");
        return false;
    }
    WriteLine("DELETE," + std::to_string(label));
    ++m_deletions;
    return true;
}

bool MaskProofLogger::LogMerge(uint16_t first, uint16_t second)
{
    if (!m_file.Valid())
    {
        VE_LOG_ERROR("Could not log MERGE; no session is currently running.");
        return false;
    }
    WriteLine("MERGE," + std::to_string(first) + "," + std::to_string(second));
    ++m_merges;
    return true;
}

bool MaskProofLogger::EndSession(uint16_t labelCount)
{
    if (!m_running || !m_file.Valid())
    {
        VE_LOG_ERROR("Could not end MaskProofLogger session; no session is currently running.");
        return false;
    }
    m_labelsAdded = int(labelCount) + m_merges + m_deletions - int(m_labelsAtBegin);
    WriteLine("END," + std::to_string(labelCount));
    WriteLine("TOTAL MERGE," + std::to_string(m_merges));
    WriteLine("TOTAL DELETE," + std::to_string(m_deletions));
    WriteLine("TOTAL ADD," + std::to_string(m_labelsAdded));
    m_file.Close();
    m_running = false;
    m_sessionEnd = Now();
    return true;
}

double MaskProofLogger::GetSessionSeconds() const
{
    return m_running ? double(Now() - m_sessionStart) : 0.0;
}
