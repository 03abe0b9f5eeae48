#pragma once
#include "common/VeApi.h"

#include <memory>
#include <string>

class IPCServices;

// This machine on the classroom dashboard and the cloud-streaming concierge: its identity
// (the hardware address of its first network adapter that is not the loopback one), the
// class it joined, the user signed in and the last presentation status. Dashboard
// requests carry the client secret of the setting "classroomClientSecret"; both services'
// base URLs come from the settings' service table ("dashboard", "concierge"), https unless
// loopback. Commands pulled from the dashboard run as the local channel's command objects
// over `services`, so a dashboard command does what the same command does on the socket.
//
//   CloudXRConcierge concierge(core->GetIPCServices());
//   if (concierge.JoinClass("class-7"))
//       concierge.PullCommands();
class VE_API CloudXRConcierge
{
public:
    explicit CloudXRConcierge(IPCServices* services);
    ~CloudXRConcierge();
    CloudXRConcierge(const CloudXRConcierge&) = delete;
    CloudXRConcierge& operator=(const CloudXRConcierge&) = delete;

    // Asks the dashboard to add this machine to the class and waits (bounded) for the
    // answer; true when it joined.
    bool JoinClass(const std::string& classID);
    // While joined: asks for pending commands and runs them on the answering worker;
    // returns at once.
    void PullCommands();
    // While joined: 1 is sent as "Connected", any other value as "Ready".
    void ReportMachineStatus(int status);
    // Sent (and the status kept) while joined or when an identifier is given; the
    // identifier defaults to the machine's address.
    void ReportPresentationStatus(const std::string& identifier, int status,
                                  const std::string& narrationName, float playbackPosition,
                                  float duration, const std::string& projectOpen);
    void ReportServerMacAddress();
    // 0 "Launching", 1 "Ready", 2 "Active", any other "Stale".
    void ReportServerStatus(int status);
    void SetErrorMessage(const char* message);
    void SetHardwareClassUser(const std::string& userID, const std::string& userName);
    void SetKey(const std::string& key);
    std::string GetKey() const { return m_key; }
    // The joined class's ID; empty while not joined.
    std::string GetHardwareClassCode() const;
    bool GetHasJoinedClass() const;
    void SetReportToDashboard(bool report) { m_reportToDashboard = report; }
    bool GetReportToDashboard() const { return m_reportToDashboard; }
    void SetLastPresentationStatus(int status) { m_lastPresentationStatus = status; }
    int GetLastPresentationStatus() const { return m_lastPresentationStatus; }
    // The identity sent with every request: "XX:XX:XX:XX:XX:XX", empty when this machine
    // has no adapter but the loopback one.
    std::string GetMacAddress() const { return m_macAddress; }

    // The texts sent for a presentation status (empty outside 0 to 3) and a server status.
    static std::string PresentationStatusText(int status);
    static std::string ServerStatusText(int status);

private:
    struct Shared;

    IPCServices* m_core;
    std::string m_key;
    std::string m_macAddress;
    std::string m_userID;
    std::string m_userName;
    bool m_reportToDashboard = false;
    int m_lastPresentationStatus = 0;
    // What the answering workers write and read: the joined flag and class, the commands'
    // services and the stop flag, kept alive while a worker still holds an answer.
    std::shared_ptr<Shared> m_shared;
};
