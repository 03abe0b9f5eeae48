#include "ipc/IPCCommand.h"

#include "ipc/detail/ConnectionCommands.h"
#include "ipc/detail/CreateProjectCommand.h"
#include "ipc/detail/DisplayCommands.h"
#include "ipc/detail/PresentationCommands.h"
#include "ipc/detail/ProjectCommands.h"

IPCCommand::IPCCommand(IPCServices* core) : m_core(core) {}

IPCCommand::~IPCCommand() = default;

void IPCCommand::AddResponse(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_responseMutex);
    m_responses.push_back(line);
}

bool IPCCommand::HasResponse() const
{
    std::lock_guard<std::mutex> lock(m_responseMutex);
    return !m_responses.empty();
}

std::string IPCCommand::PopResponse()
{
    std::lock_guard<std::mutex> lock(m_responseMutex);
    if (m_responses.empty())
    {
        return {};
    }
    std::string line = std::move(m_responses.front());
    m_responses.pop_front();
    return line;
}

bool IPCCommand::IsFinished() const
{
    if (!m_finished.load())
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_responseMutex);
    return m_responses.empty();
}

std::shared_ptr<IPCCommand> CreateIPCCommand(uint32_t code, IPCServices* core)
{
    switch (static_cast<IPCCommandType>(code))
    {
    case IPCCommandType::OpenProject:
        return std::make_shared<OpenProjectCommand>(core);
    case IPCCommandType::CreateProject:
        return std::make_shared<CreateProjectCommand>(core);
    case IPCCommandType::ImportShaderSettings:
        return std::make_shared<ImportShaderSettingsCommand>(core);
    case IPCCommandType::ExportShaderSettings:
        return std::make_shared<ExportShaderSettingsCommand>(core);
    case IPCCommandType::RefreshLists:
        return std::make_shared<RefreshListsCommand>(core);
    case IPCCommandType::PlayPresentation:
        return std::make_shared<PlayPresentationCommand>(core);
    case IPCCommandType::JoinByAccessCode:
        return std::make_shared<JoinByAccessCodeCommand>(core);
    case IPCCommandType::ShootConfetti:
        return std::make_shared<ShootConfettiCommand>(core);
    case IPCCommandType::DisplayMessage:
        return std::make_shared<DisplayMessageCommand>(core);
    case IPCCommandType::LogInWithToken:
        return std::make_shared<LogInWithTokenCommand>(core);
    case IPCCommandType::ShutDown:
        return std::make_shared<ShutDownCommand>(core);
    case IPCCommandType::CloseProjects:
        return std::make_shared<CloseProjectsCommand>(core);
    case IPCCommandType::RecordPresentationVideo:
        return std::make_shared<RecordPresentationVideoCommand>(core);
    case IPCCommandType::FindCells:
        return std::make_shared<FindCellsCommand>(core);
    }
    return nullptr;
}
