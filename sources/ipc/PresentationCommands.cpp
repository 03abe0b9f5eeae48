#include "ipc/detail/PresentationCommands.h"
#include "ipc/IPCServices.h"
#include "ipc/detail/IPCArguments.h"
#include "taskmanager/TaskManager.h"

#include <atomic>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

void PlayPresentationCommand::Execute(const char* data, size_t length)
{
    const std::string name = IPCArguments::Split(IPCArguments::Text(data, length), '\t')[0];
    const bool stopOnly = name == " ";
    if (!stopOnly && !m_core->HasPresentation(name))
    {
        FinishWith("No presentation named " + name + " was found.");
        return;
    }
    auto self = shared_from_this();
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, self, name, stopOnly]
        {
            if (m_core->GetPresentationState() != 0)
            {
                m_core->StopPresentation();
                AddResponse("The current presentation is stopped.");
            }
            if (!stopOnly)
            {
                AddResponse(m_core->PlayPresentation(name) ? "Started playing presentation " + name
                                                           : "Failed to play " + name);
            }
            Finish();
        }));
}

void RecordPresentationVideoCommand::Execute(const char* data, size_t length)
{
    const std::string name = IPCArguments::Text(data, length);
    if (!m_core->HasPresentation(name))
    {
        FinishWith("No presentation named " + name + " was found.");
        return;
    }
    struct Flags
    {
        std::atomic<bool> started{false};
        std::atomic<bool> done{false};
    };
    auto flags = std::make_shared<Flags>();
    IPCServices* core = m_core;
    TaskManager::GetInstance().AddMainThreadTask(
        [core, flags, name]
        {
            if (core->HasCaptureReceiver())
            {
                core->EndCapture();
            }
            core->StopPresentation();
            core->CloseProjectsAndResetMenus();
            const bool started = core->PlayPresentation(name);
            if (started)
            {
                core->RecordPresentationVideo(name);
            }
            flags->started.store(started);
            flags->done.store(true);
        });

    const auto limit = m_core->WaitLimit(IPCServices::Wait::Recording);
    const auto stop = [this] { return StopRequested(); };
    const std::string late = "Recording of presentation " + name + " did not finish in time.";
    if (!IPCArguments::WaitUntil([&] { return flags->done.load(); }, 10ms, limit, stop))
    {
        FinishWith(late);
        return;
    }
    if (!flags->started.load())
    {
        FinishWith("Failed to record " + name + ".");
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    if (!IPCArguments::WaitUntil([&] { return m_core->HasCaptureReceiver(); }, 10ms, limit, stop))
    {
        FinishWith(late);
        return;
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    if (!IPCArguments::WaitUntil([&] { return !m_core->HasCaptureReceiver(); }, 100ms,
                                 limit > spent ? limit - spent : 0ms, stop))
    {
        FinishWith(late);
        return;
    }
    FinishWith("Finished recording presentation: " + name + ".");
}
