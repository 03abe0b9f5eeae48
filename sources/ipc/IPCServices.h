#pragma once
#include "common/VeApi.h"
#include "multiplayer/ServerInfo.h"

#include <json/value.h>

#include <chrono>
#include <string>

// What the commands of the local channel reach of the application. Core implements it
// (core/detail/CoreIPCServices); tests hand in their own. Each member names the threads it
// may be called from: the receiving thread (the listener's, or whoever runs a command),
// a worker of the task pool, or the main thread.
class VE_API IPCServices
{
public:
    enum class Wait
    {
        ProjectOpen, // an opened project becoming current and idle
        Recording,   // a presentation's video recording beginning and ending
        CellFinder   // the cell finder's run on the main thread
    };

    virtual ~IPCServices() = default;

    // How long a command waits before it answers that the work did not end in time.
    virtual std::chrono::milliseconds WaitLimit(Wait wait) const;

    // Volume library (any thread).
    virtual bool HasVolumeEntry(const std::string& name) const = 0;
    // A dense project entry, stored and saved; dataType as the container names it.
    virtual void PutVolumeEntry(const std::string& name, const std::string& path,
                                const std::string& dataType) = 0;

    // Projects. Names are empty when there is no such project.
    virtual std::string GetBoundProjectName() const = 0;
    virtual std::string GetAttachedProjectName() const = 0;
    // The current project exists, is named name and is not busy.
    virtual bool IsCurrentProjectReady(const std::string& name) const = 0;
    // Restores a card of the project (and the attached one, empty for none) on the main thread.
    virtual void RestoreProjectCard(const std::string& name, const std::string& second) = 0;
    // Closes the open projects and returns the menus to their default state.
    virtual void CloseProjectsAndResetMenus() = 0;

    // The host's lists.
    virtual void RefreshProjectTreeView() = 0;
    virtual void RefreshPresentationTreeView() = 0;
    virtual bool IsMainMenuOnTop() const = 0;
    virtual void DispatchMenuEvent(const std::string& name) = 0;

    // Render settings of the bound voxel project; false when there is none.
    virtual bool HasBoundVoxelProject() const = 0;
    VE_INTERNAL virtual Json::Value SerializeRenderSchemes() const = 0;
    VE_INTERNAL virtual void DeserializeRenderSchemes(const Json::Value& value) = 0;

    // Presentations (name without ".vep").
    virtual bool HasPresentation(const std::string& name) const = 0;
    virtual int GetPresentationState() const = 0;
    // Stops the presentation and its narration.
    virtual void StopPresentation() = 0;
    virtual bool PlayPresentation(const std::string& name) = 0;
    virtual void RecordPresentationVideo(const std::string& name) = 0;
    virtual bool HasCaptureReceiver() const = 0;
    // Ends the installed receiver's capture (end time 0).
    virtual void EndCapture() = 0;

    // Multiplayer. FindPrivateRoom blocks until the room directory has answered.
    virtual ServerInfo FindPrivateRoom(const std::string& accessCode) = 0;
    virtual std::string GetProcessorHash() const = 0;
    virtual int GetMultiplayerState() const = 0;
    // Disconnect, then de-initialise the client.
    virtual void LeaveMultiplayer() = 0;
    // Initialise the client and connect it to the server.
    virtual void JoinMultiplayer(const ServerInfo& server) = 0;

    // Account: 0 when the log-in has succeeded.
    virtual int LogInWithToken(const std::string& token, const std::string& userId) = 0;
    virtual void SetAdminID(const std::string& adminId) = 0;

    // The host's callback that closes the application (main thread).
    virtual void CloseApplication() = 0;

    // Display.
    virtual void ShootConfetti() = 0;
    // Wrapped to a width of 500 in the "Large" style and shown on the HUD for 15 s.
    virtual void ShowHudMessage(const std::string& text) = 0;

    // Cell finder. SetCellFinderSize stores "veFindCellSize", saves the settings and tells
    // the host. GetCurrentChannelCount is -1 without a current project.
    virtual void SetCellFinderSize(float diameter) = 0;
    virtual int GetCurrentChannelCount() const = 0;
    // Selects every block at the finest level and switches to the desktop without headset.
    virtual void PrepareCellFinder() = 0;
    // Main thread: the cell finder on the zero-based channel of the current project.
    virtual void RunCellFinder(int channelIndex) = 0;
    virtual void ShowMaskPreview() = 0;
};
