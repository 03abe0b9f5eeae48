#pragma once
#include <string>

class Core;

// Stand-in: the cloud streaming concierge.
class CloudXRConcierge
{
public:
    explicit CloudXRConcierge(Core* /*core*/) {}
    // Whether the user has joined a cloud class, and that class's code.
    bool GetHasJoinedClass() const { return false; }
    std::string GetHardwareClassCode() const { return std::string(); }
    // What the dashboard is told: the last failure, the server's address and status
    // (1 ready, 2 active, 3 stale), the machine's and the presentation's state.
    void SetErrorMessage(const std::string& /*text*/) {}
    void ReportServerMacAddress() {}
    void ReportServerStatus(int /*status*/) {}
    void ReportMachineStatus(bool /*headsetActive*/) {}
    void ReportPresentationStatus(const std::string& /*id*/, const std::string& /*status*/,
                                  const std::string& /*name*/, float /*position*/,
                                  float /*duration*/, const std::string& /*project*/)
    {
    }
    // The presentation's last status told to the dashboard: 0 ended, 1 running, 2 paused,
    // 3 stopped; only remembered here.
    int GetLastPresentationStatus() const { return m_lastPresentationStatus; }
    void SetLastPresentationStatus(int status) { m_lastPresentationStatus = status; }
    void PullCommands() {}
    void SetReportToDashboard(bool on) { m_reportToDashboard = on; }
    bool GetReportToDashboard() const { return m_reportToDashboard; }
    void SetKey(const std::string& /*key*/) {}

private:
    int m_lastPresentationStatus = 0;
    bool m_reportToDashboard = false;
};
