#pragma once
#include <string>

// Stand-in: the WAV writer. It records no microphone: it only keeps whether it collects and
// the file it was pointed at, and Write answers what was set (false, nothing to write, until
// a test sets it).
class WaveWriter
{
public:
    WaveWriter() = default;
    bool Write() { return m_writeResult; }
    void SetWriteResult(bool written) { m_writeResult = written; }
    void ClearSamples() { ++m_clears; }
    void SetIsCollecting(bool collecting) { m_collecting = collecting; }
    bool GetIsCollecting() const { return m_collecting; }
    // The file without its ".wav", which the writer appends.
    void SetFileName(const std::string& name) { m_fileName = name; }
    const std::string& GetFileName() const { return m_fileName; }
    int GetClearCount() const { return m_clears; }

private:
    std::string m_fileName;
    bool m_writeResult = false;
    bool m_collecting = false;
    int m_clears = 0;
};
