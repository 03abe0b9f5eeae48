// A request of the command channel, as any local process may send it: its code makes a
// command or none, its fields are split and checked, and every command answers and
// finishes without running work (the application behind it is neutral). Project creation,
// which touches folders, is checked through its name rule alone.
#include "ipc/IPCCommand.h"
#include "ipc/IPCServices.h"
#include "ipc/detail/CreateProjectCommand.h"
#include "ipc/detail/IPCArguments.h"
#include "taskmanager/TaskManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Says yes where a yes leads only to more checks, no where it would lead to files.
class NeutralServices final : public IPCServices
{
public:
    std::chrono::milliseconds WaitLimit(Wait) const override
    {
        return std::chrono::milliseconds(20);
    }
    bool HasVolumeEntry(const std::string& name) const override { return name.size() % 2 == 1; }
    void PutVolumeEntry(const std::string&, const std::string&, const std::string&) override {}
    std::string GetBoundProjectName() const override { return "bound"; }
    std::string GetAttachedProjectName() const override { return "attached"; }
    bool IsCurrentProjectReady(const std::string&) const override { return true; }
    void RestoreProjectCard(const std::string&, const std::string&) override {}
    void CloseProjectsAndResetMenus() override {}
    void RefreshProjectTreeView() override {}
    void RefreshPresentationTreeView() override {}
    bool IsMainMenuOnTop() const override { return true; }
    void DispatchMenuEvent(const std::string&) override {}
    bool HasBoundVoxelProject() const override { return false; }
    Json::Value SerializeRenderSchemes() const override { return {}; }
    void DeserializeRenderSchemes(const Json::Value&) override {}
    bool HasPresentation(const std::string& name) const override { return name.size() % 2 == 1; }
    int GetPresentationState() const override { return 1; }
    void StopPresentation() override {}
    bool PlayPresentation(const std::string& name) override { return name.size() % 3 == 0; }
    void RecordPresentationVideo(const std::string&) override {}
    bool HasCaptureReceiver() const override { return false; }
    void EndCapture() override {}
    ServerInfo FindPrivateRoom(const std::string& code) override
    {
        ServerInfo info;
        info.name = code.size() == 6 ? "Room" : "DNE";
        info.procHash = code.empty() ? "" : code.substr(0, 1);
        return info;
    }
    std::string GetProcessorHash() const override { return "a"; }
    int GetMultiplayerState() const override { return 1; }
    void LeaveMultiplayer() override {}
    void JoinMultiplayer(const ServerInfo&) override {}
    int LogInWithToken(const std::string& token, const std::string&) override
    {
        return token.empty() ? 1 : 0;
    }
    void SetAdminID(const std::string&) override {}
    void CloseApplication() override {}
    void ShootConfetti() override { ++bursts; }
    void ShowHudMessage(const std::string&) override {}
    void SetCellFinderSize(float diameter) override
    {
        if (!(diameter >= 1.0f && diameter <= 200.0f))
            std::abort(); // a size outside the range is never stored
    }
    int GetCurrentChannelCount() const override { return 2; }
    void PrepareCellFinder() override {}
    void RunCellFinder(int channel) override
    {
        if (channel < 0 || channel > 1)
            std::abort();
    }
    void ShowMaskPreview() override {}

    int bursts = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size < 4)
        return 0; // the listener answers these with the end marker alone
    // Framed as the listener frames what it receives.
    std::vector<char> request(data, data + size);
    IPCArguments::TerminateRequest(request);
    if (size > 4 && IPCArguments::Text(request.data() + 4, request.size() - 4) !=
                        std::string(reinterpret_cast<const char*>(data) + 4,
                                    size - 4 - (data[size - 1] == 0 ? 1 : 0)))
        std::abort(); // a text is read whole, with its terminating zero or without it
    const char* bytes = request.data();
    size = request.size();
    const uint32_t code = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24;
    NeutralServices services;
    std::shared_ptr<IPCCommand> command = CreateIPCCommand(code, &services);
    if ((command == nullptr) != (code > 13))
        std::abort();
    if (!command)
        return 0;
    const char* args = size > 4 ? bytes + 4 : nullptr;
    const size_t length = size - 4;
    if (code == static_cast<uint32_t>(IPCCommandType::CreateProject))
    {
        for (const std::string& field : IPCArguments::Split(IPCArguments::Text(args, length), '\t'))
        {
            if (CreateProjectCommand::IsPlainName(field) &&
                (std::filesystem::path(field).filename().string() != field || field == "." ||
                 field == ".."))
                std::abort();
        }
        return 0;
    }
    command->Execute(args, length);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!command->IsFinished())
    {
        TaskManager::GetInstance().RunMainThreadTasks();
        command->PopResponse();
        if (std::chrono::steady_clock::now() > deadline)
            std::abort(); // a command that never finishes holds the listener for good
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (services.bursts > 50)
        std::abort();
    return 0;
}
