#include "ipc/detail/ProjectCommands.h"
#include "ipc/IPCServices.h"
#include "ipc/detail/IPCArguments.h"
#include "ipc/detail/ShaderSettingsFile.h"
#include "jsontext/JsonText.h"
#include "taskmanager/TaskManager.h"

#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <fstream>
#include <memory>

using namespace std::chrono_literals;

void OpenProjectCommand::Execute(const char* data, size_t length)
{
    const std::vector<std::string> fields =
        IPCArguments::Split(IPCArguments::Text(data, length), '\t');
    const std::string first = fields[0];
    const bool two = fields.size() >= 2;
    const std::string second = two ? fields[1] : std::string();

    if (!m_core->HasVolumeEntry(first))
    {
        FinishWith("No project named " + first + " was found.");
        return;
    }
    if (two && !m_core->HasVolumeEntry(second))
    {
        FinishWith("No project named " + second + " was found.");
        return;
    }
    if (m_core->GetBoundProjectName() == first ||
        (two && m_core->GetAttachedProjectName() == second))
    {
        FinishWith("Project is already open.");
        return;
    }

    m_core->RestoreProjectCard(first, second);
    auto self = shared_from_this();
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, self, first, second, two]
        {
            const bool opened = IPCArguments::WaitUntil(
                [&] { return m_core->IsCurrentProjectReady(first); }, 10ms,
                m_core->WaitLimit(IPCServices::Wait::ProjectOpen), [&] { return StopRequested(); });
            if (!opened)
            {
                FinishWith("Project " + first + " did not open in time.");
                return;
            }
            FinishWith(two ? "Opened project " + first + " and project " + second + "."
                           : "Opened project " + first + ".");
        }));
}

void ImportShaderSettingsCommand::Execute(const char* data, size_t length)
{
    if (!m_core->HasBoundVoxelProject())
    {
        FinishWith("Cannot import shader settings because no project is open.");
        return;
    }
    const std::string path = IPCArguments::Text(data, length);
    Ve::Result<std::string> text = ShaderSettingsFile::Read(path);
    if (!text)
    {
        FinishWith("Could not open shader settings JSON file at \"" + path + "\".");
        return;
    }
    // A text that does not parse hands on what the reader left (null for nothing read).
    Json::Value value;
    std::string errors;
    JsonText::Parse(*text, value, errors);
    m_core->DeserializeRenderSchemes(value);
    FinishWith("Loaded shader settings from \"" + path + "\".");
}

void ExportShaderSettingsCommand::Execute(const char* data, size_t length)
{
    if (!m_core->HasBoundVoxelProject())
    {
        FinishWith("Cannot export shader settings because no project is open.");
        return;
    }
    const std::string path = IPCArguments::Text(data, length);
    const std::string refusal = "Could not open file \"" + path + "\" for writing.";
    // Only a new file, or one that already holds render settings, is written: a script's
    // path never overwrites another file.
    if (path.empty() || !ShaderSettingsFile::MayWrite(path))
    {
        FinishWith(refusal);
        return;
    }
    Json::FastWriter writer;
    const std::string json = writer.write(m_core->SerializeRenderSchemes());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
    {
        FinishWith(refusal);
        return;
    }
    const uint32_t n = static_cast<uint32_t>(json.size());
    const char prefix[4] = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                            static_cast<char>((n >> 16) & 0xff),
                            static_cast<char>((n >> 24) & 0xff)};
    out.write(prefix, 4);
    out.write(json.data(), static_cast<std::streamsize>(json.size()));
    out.close();
    if (!out)
    {
        FinishWith(refusal);
        return;
    }
    FinishWith("Exported shader settings to \"" + path + "\".");
}

void RefreshListsCommand::Execute(const char* /*data*/, size_t /*length*/)
{
    auto self = shared_from_this();
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, self]
        {
            m_core->RefreshProjectTreeView();
            m_core->RefreshPresentationTreeView();
            // The menus are the main thread's: their handlers run there, between frames.
            TaskManager::GetInstance().AddMainThreadTask(
                [this, self]
                {
                    if (m_core->IsMainMenuOnTop())
                    {
                        m_core->DispatchMenuEvent("mm_refresh_scroll_items");
                    }
                    FinishWith("Refreshed project and presentation list.");
                });
        }));
}

void CloseProjectsCommand::Execute(const char* /*data*/, size_t /*length*/)
{
    // Projects are updated and drawn on the main thread: closing them anywhere else frees
    // a project in the middle of its frame.
    auto self = shared_from_this();
    TaskManager::GetInstance().AddMainThreadTask(
        [this, self]
        {
            m_core->CloseProjectsAndResetMenus();
            FinishWith("Closed opened projects.");
        });
}
