#pragma once
#include "ipc/IPCCommand.h"
#include "ipc/IPCServices.h"
#include "taskmanager/TaskManager.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace IPCTest
{
// The application as the commands see it, with what they did written down. Members may
// be called from the receiving thread, workers and the main thread (the test's).
class FakeIPCServices : public IPCServices
{
public:
    std::chrono::milliseconds WaitLimit(Wait wait) const override
    {
        auto it = limits.find(wait);
        return it != limits.end() ? it->second : std::chrono::milliseconds(5000);
    }

    bool HasVolumeEntry(const std::string& name) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return library.count(name) != 0;
    }
    void PutVolumeEntry(const std::string& name, const std::string& path,
                        const std::string& dataType) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        library[name] = {path, dataType};
    }
    std::string GetBoundProjectName() const override { return bound; }
    std::string GetAttachedProjectName() const override { return attached; }
    bool IsCurrentProjectReady(const std::string& name) const override
    {
        return projectOpens && restoredCard.first == name;
    }
    void RestoreProjectCard(const std::string& name, const std::string& second) override
    {
        restoredCard = {name, second};
        ++cardsRestored;
    }
    void CloseProjectsAndResetMenus() override { Log("close"); }
    void RefreshProjectTreeView() override { Log("projects"); }
    void RefreshPresentationTreeView() override { Log("presentations"); }
    bool IsMainMenuOnTop() const override { return mainMenu; }
    void DispatchMenuEvent(const std::string& name) override { Log("event " + name); }
    bool HasBoundVoxelProject() const override { return voxelProject; }
    Json::Value SerializeRenderSchemes() const override { return schemes; }
    void DeserializeRenderSchemes(const Json::Value& value) override { schemes = value; }
    bool HasPresentation(const std::string& name) const override
    {
        return presentations.count(name) != 0;
    }
    int GetPresentationState() const override { return playing ? 1 : 0; }
    void StopPresentation() override
    {
        playing = false;
        Log("stop");
    }
    bool PlayPresentation(const std::string& name) override
    {
        Log("play " + name);
        playing = playable;
        return playable;
    }
    void RecordPresentationVideo(const std::string& name) override
    {
        Log("record " + name);
        // The capture begins, runs a little while and ends.
        recorder = std::thread(
            [this]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                capturing = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(recordingMs));
                capturing = false;
            });
    }
    bool HasCaptureReceiver() const override { return capturing; }
    void EndCapture() override { Log("end capture"); }
    ServerInfo FindPrivateRoom(const std::string& code) override
    {
        Log("find " + code);
        auto it = rooms.find(code);
        if (it == rooms.end())
        {
            ServerInfo none;
            none.name = "DNE";
            return none;
        }
        return it->second;
    }
    std::string GetProcessorHash() const override { return "hash"; }
    int GetMultiplayerState() const override { return connected ? 1 : 0; }
    void LeaveMultiplayer() override
    {
        sessionOffMainThread = sessionOffMainThread || std::this_thread::get_id() != mainThread;
        connected = false;
        Log("leave");
    }
    void JoinMultiplayer(const ServerInfo& server) override
    {
        sessionOffMainThread = sessionOffMainThread || std::this_thread::get_id() != mainThread;
        connected = true;
        Log("join " + server.accessCode);
    }
    int LogInWithToken(const std::string& token, const std::string& user) override
    {
        Log("login " + user);
        return token == "good" ? 0 : 1;
    }
    void SetAdminID(const std::string& id) override { Log("admin " + id); }
    void CloseApplication() override { Log("close application"); }
    void ShootConfetti() override { ++bursts; }
    void ShowHudMessage(const std::string& text) override { Log("hud " + text); }
    void SetCellFinderSize(float diameter) override { cellSize = diameter; }
    int GetCurrentChannelCount() const override { return channels; }
    void PrepareCellFinder() override { Log("prepare"); }
    void RunCellFinder(int channel) override { Log("find cells " + std::to_string(channel)); }
    void ShowMaskPreview() override { Log("mask preview"); }

    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    ~FakeIPCServices() override
    {
        if (recorder.joinable())
            recorder.join();
    }

    // State the test sets.
    std::map<std::string, std::pair<std::string, std::string>> library;
    std::string bound;
    std::string attached;
    std::atomic<bool> projectOpens{true};
    bool mainMenu = false;
    bool voxelProject = true;
    Json::Value schemes;
    std::set<std::string> presentations;
    std::atomic<bool> playing{false};
    bool playable = true;
    int recordingMs = 100;
    std::map<std::string, ServerInfo> rooms;
    std::atomic<bool> connected{false};
    // The session client belongs to the frame: joins and leaves must come on its thread.
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> sessionOffMainThread{false};
    int channels = -1;
    std::map<Wait, std::chrono::milliseconds> limits;

    // What the commands did.
    std::pair<std::string, std::string> restoredCard;
    std::atomic<int> cardsRestored{0};
    std::atomic<int> bursts{0};
    std::atomic<float> cellSize{0.0f};
    std::atomic<bool> capturing{false};

private:
    void Log(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    mutable std::mutex mutex;
    std::vector<std::string> calls;
    std::thread recorder;
};

// The argument text with its terminating zero, as a request carries it.
inline std::string Arguments(const std::string& text)
{
    return text + std::string(1, '\0');
}

// Runs the command as the listener does, Execute on a receiving thread of its own, and
// drains its lines while this thread runs the main thread's tasks; gives up after the limit.
inline std::vector<std::string>
RunCommand(IPCServices& services, IPCCommandType type, const std::string& bytes,
           std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    std::shared_ptr<IPCCommand> command = CreateIPCCommand(static_cast<uint32_t>(type), &services);
    std::vector<std::string> lines;
    if (!command)
        return lines;
    std::atomic<bool> executed{false};
    std::thread receiving(
        [&]
        {
            command->Execute(bytes.empty() ? nullptr : bytes.data(), bytes.size());
            executed = true;
        });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((!executed || !command->IsFinished()) && std::chrono::steady_clock::now() < deadline)
    {
        TaskManager::GetInstance().RunMainThreadTasks();
        while (command->HasResponse())
            lines.push_back(command->PopResponse());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    receiving.join();
    if (!command->IsFinished())
        lines.push_back("<not finished>");
    return lines;
}
} // namespace IPCTest
