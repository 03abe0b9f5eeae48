#include "ipc/detail/ConnectionCommands.h"
#include "ipc/IPCServices.h"
#include "ipc/detail/IPCArguments.h"
#include "taskmanager/TaskManager.h"

#include <memory>

void JoinByAccessCodeCommand::Execute(const char* data, size_t length)
{
    const std::string code = IPCArguments::Split(IPCArguments::Text(data, length), '\t')[0];
    const bool leave = code == " ";
    ServerInfo server;
    // Leaving asks the room directory nothing: the directory's answer for the code " " is
    // not used, and a code outside the access codes' alphabet is refused before any request
    // (it would become part of the request's address), so the request could never be made.
    if (!leave)
    {
        // The directory refuses a code outside its alphabet before any request, and answers
        // "DNE" for it as for an unknown room.
        server = m_core->FindPrivateRoom(code);
        if (server.name == "DNE")
        {
            FinishWith("Could not find a server with access code: " + code);
            return;
        }
        if (server.procHash != m_core->GetProcessorHash())
        {
            FinishWith("This version of Veltrin is not compatible with the selected server.");
            return;
        }
        // The directory's answer names the room but not its code, and the room's server
        // lets in only those who present it.
        server.accessCode = code;
    }
    // The session client is the frame's: its sockets are made, used and dropped by the main
    // thread's update, so leaving and joining run there too (from a worker, a leave freed the
    // sockets under a frame that was sending).
    auto self = shared_from_this();
    TaskManager::GetInstance().AddMainThreadTask(
        [this, self, leave, server]
        {
            if (m_core->GetMultiplayerState() != 0)
            {
                m_core->LeaveMultiplayer();
            }
            if (leave)
            {
                FinishWith("Disconnecting from multiplayer server.");
                return;
            }
            m_core->JoinMultiplayer(server);
            FinishWith("Connecting to the selected server.");
        });
}

void LogInWithTokenCommand::Execute(const char* data, size_t length)
{
    const std::vector<std::string> fields =
        IPCArguments::Split(IPCArguments::Text(data, length), ' ');
    if (fields.size() < 2)
    {
        FinishWith("Authentication has failed.");
        return;
    }
    auto self = shared_from_this();
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, self, fields]
        {
            const int result = m_core->LogInWithToken(fields[0], fields[1]);
            AddResponse(result == 0 ? "Authentication has succeeded."
                                    : "Authentication has failed.");
            if (fields.size() >= 3)
            {
                m_core->SetAdminID(fields[2]);
            }
            Finish();
        }));
}

void ShutDownCommand::Execute(const char* /*data*/, size_t /*length*/)
{
    auto self = shared_from_this();
    TaskManager::GetInstance().AddMainThreadTask(
        [this, self]
        {
            IPCServices* core = m_core;
            FinishWith("Veltrin is shutting down.");
            core->CloseApplication();
        });
}
