#include "ipc/detail/DisplayCommands.h"
#include "ipc/IPCServices.h"
#include "ipc/detail/IPCArguments.h"
#include "taskmanager/TaskManager.h"

#include <atomic>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

void ShootConfettiCommand::Execute(const char* data, size_t length)
{
    const std::string text = IPCArguments::Split(IPCArguments::Text(data, length), '\t')[0];
    uint64_t count = 0;
    if (!IPCArguments::ReadDigits(text, 50, count))
    {
        FinishWith("Invalid argument for shooting confetti.");
        return;
    }
    if (count < 2)
    {
        count = 1;
    }
    auto self = shared_from_this();
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, self, count]
        {
            for (uint64_t i = 0; i < count; ++i)
            {
                m_core->ShootConfetti();
            }
            FinishWith("Shooting confetti.");
        }));
}

std::string DisplayMessageCommand::WithCarriageReturns(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        if (c == '\n')
        {
            out += '\r';
        }
        out += c;
    }
    return out;
}

void DisplayMessageCommand::Execute(const char* data, size_t length)
{
    const std::string text = WithCarriageReturns(IPCArguments::Text(data, length));
    auto self = shared_from_this();
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, self, text]
        {
            m_core->ShowHudMessage(text);
            FinishWith("Message displayed.");
        }));
}

void FindCellsCommand::Execute(const char* data, size_t length)
{
    const std::vector<std::string> fields =
        IPCArguments::Split(IPCArguments::Text(data, length), ' ');
    uint64_t diameter = 0;
    uint64_t channel = 0;
    if (fields.size() < 2 || !IPCArguments::ReadDigits(fields[0], 1000, diameter) ||
        !IPCArguments::ReadDigits(fields[1], 1000, channel))
    {
        FinishWith("Invalid argument for running veFind; arguments must be positive integers.");
        return;
    }
    if (diameter < 1 || diameter > 200)
    {
        FinishWith("Channel diameter must be between 1 and 200.");
        return;
    }
    m_core->SetCellFinderSize(static_cast<float>(diameter));
    if (channel < 1 || channel > 4)
    {
        FinishWith("Channel number must be between 1 and 4.");
        return;
    }
    const int channels = m_core->GetCurrentChannelCount();
    if (channels < 0)
    {
        FinishWith("Project must be open to run veFind.");
        return;
    }
    if (static_cast<uint64_t>(channels) < channel)
    {
        FinishWith("Project does not contain specified channel.");
        return;
    }
    m_core->PrepareCellFinder();

    auto done = std::make_shared<std::atomic<bool>>(false);
    IPCServices* core = m_core;
    const int index = static_cast<int>(channel) - 1;
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [core, done, index]
        {
            TaskManager::GetInstance().AddMainThreadTask(
                [core, done, index]
                {
                    core->RunCellFinder(index);
                    done->store(true);
                });
        }));
    if (!IPCArguments::WaitUntil([&] { return done->load(); }, 100ms,
                                 m_core->WaitLimit(IPCServices::Wait::CellFinder),
                                 [this] { return StopRequested(); }))
    {
        FinishWith("veFind did not finish in time.");
        return;
    }
    m_core->ShowMaskPreview();
    FinishWith("veFind finished.");
}
