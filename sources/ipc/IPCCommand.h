#pragma once
#include "common/VeApi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class IPCServices;

// The codes of the requests on the local command channel.
enum class IPCCommandType : uint32_t
{
    OpenProject = 0,
    CreateProject = 1,
    ImportShaderSettings = 2,
    ExportShaderSettings = 3,
    RefreshLists = 4,
    PlayPresentation = 5,
    JoinByAccessCode = 6,
    ShootConfetti = 7,
    DisplayMessage = 8,
    LogInWithToken = 9,
    ShutDown = 10,
    CloseProjects = 11,
    RecordPresentationVideo = 12,
    FindCells = 13
};

// One request's command: Execute checks the argument bytes and starts the work, whose
// steps queue reply lines; whoever runs it drains the lines until IsFinished.
//
//   std::shared_ptr<IPCCommand> command = CreateIPCCommand(code, services);
//   command->Execute(bytes, length); // the argument text and its terminating byte
//   while (!command->IsFinished())
//       if (command->HasResponse()) Send(command->PopResponse());
//
// Tasks a command starts hold it by a shared pointer, so the drain may let it go at any time.
class VE_API IPCCommand : public std::enable_shared_from_this<IPCCommand>
{
public:
    explicit IPCCommand(IPCServices* core);
    virtual ~IPCCommand();
    IPCCommand(const IPCCommand&) = delete;
    IPCCommand& operator=(const IPCCommand&) = delete;

    // data holds length bytes: the argument text followed by one terminating byte (the last
    // byte is dropped, whatever it is); null when length is 0.
    virtual void Execute(const char* data, size_t length) = 0;

    void AddResponse(const std::string& line);
    bool HasResponse() const;
    // The oldest line; empty when there is none.
    std::string PopResponse();
    // The last step has run and every line has been taken.
    bool IsFinished() const;

    // A flag whose rise makes the command's waits give up (the listener's stop flag).
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

protected:
    void Finish() { m_finished.store(true); }
    void FinishWith(const std::string& line)
    {
        AddResponse(line);
        Finish();
    }
    bool StopRequested() const { return m_stop && m_stop->load(); }

    IPCServices* m_core;
    std::atomic<bool> m_finished{false};
    std::deque<std::string> m_responses;
    mutable std::mutex m_responseMutex;
    const std::atomic<bool>* m_stop = nullptr;
};

// The command of the code, made for core; empty for a code outside 0 to 13.
VE_API std::shared_ptr<IPCCommand> CreateIPCCommand(uint32_t code, IPCServices* core);
