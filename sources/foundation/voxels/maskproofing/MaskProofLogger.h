#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <ctime>
#include <string>

// One proof-reading session of mask labels as "<name>.csv" under the user's documents
// folder: its begin and end, every deleted label and merged pair, and the totals. One
// session at a time; a call that does not fit the state is refused (logged, false).
//
//   logger.BeginSession("MaskProofing_brain_2024-03-05_14-07-09", labelsInUse);
//   logger.LogMerge(9, 3);
//   logger.EndSession(labelsInUse);
//
// Used from the thread that owns the project; no lock.
class VE_API MaskProofLogger
{
public:
    // `name` is a plain file name (no folder, no ".."); ".csv" is added and an earlier
    // file of that name replaced.
    bool BeginSession(const std::string& name, uint16_t labelCount);
    bool EndSession(uint16_t labelCount);
    bool LogDelete(uint16_t label);
    bool LogMerge(uint16_t first, uint16_t second);

    bool IsSessionRunning() const { return m_running; }
    // Deletions of the running or the last session.
    int GetDeleteCount() const { return m_deletions; }
    // Merges of the running or the last session.
    int GetMergeCount() const { return m_merges; }
    // Labels added during the last session, known once it ended.
    int GetAdditionCount() const { return m_labelsAdded; }
    // Whole seconds since the running session began; 0 when none runs.
    double GetSessionSeconds() const;

private:
    void WriteLine(const std::string& event);

    Qe::FileHandle m_file;
    int64_t m_sessionStart = 0;
    int64_t m_sessionEnd = 0;
    bool m_running = false;
    uint16_t m_labelsAtBegin = 0;
    int m_merges = 0;
    int m_deletions = 0;
    int m_labelsAdded = 0;
};
