#pragma once
#include "ipc/IPCServices.h"

#include <memory>

class Core;

// The command channel's view of Core: each member answers through the component it names,
// neutrally while that component does not exist (an engine without a window).
class CoreIPCServices final : public IPCServices
{
public:
    explicit CoreIPCServices(Core* core) : m_core(core) {}

    bool HasVolumeEntry(const std::string& name) const override;
    void PutVolumeEntry(const std::string& name, const std::string& path,
                        const std::string& dataType) override;
    std::string GetBoundProjectName() const override;
    std::string GetAttachedProjectName() const override;
    bool IsCurrentProjectReady(const std::string& name) const override;
    void RestoreProjectCard(const std::string& name, const std::string& second) override;
    void CloseProjectsAndResetMenus() override;
    void RefreshProjectTreeView() override;
    void RefreshPresentationTreeView() override;
    bool IsMainMenuOnTop() const override;
    void DispatchMenuEvent(const std::string& name) override;
    bool HasBoundVoxelProject() const override;
    Json::Value SerializeRenderSchemes() const override;
    void DeserializeRenderSchemes(const Json::Value& value) override;
    bool HasPresentation(const std::string& name) const override;
    int GetPresentationState() const override;
    void StopPresentation() override;
    bool PlayPresentation(const std::string& name) override;
    void RecordPresentationVideo(const std::string& name) override;
    bool HasCaptureReceiver() const override;
    void EndCapture() override;
    ServerInfo FindPrivateRoom(const std::string& accessCode) override;
    std::string GetProcessorHash() const override;
    int GetMultiplayerState() const override;
    void LeaveMultiplayer() override;
    void JoinMultiplayer(const ServerInfo& server) override;
    int LogInWithToken(const std::string& token, const std::string& userId) override;
    void SetAdminID(const std::string& adminId) override;
    void CloseApplication() override;
    void ShootConfetti() override;
    void ShowHudMessage(const std::string& text) override;
    void SetCellFinderSize(float diameter) override;
    int GetCurrentChannelCount() const override;
    void PrepareCellFinder() override;
    void RunCellFinder(int channelIndex) override;
    void ShowMaskPreview() override;

private:
    Core* m_core;
    // Jobs queued for the frame hold it weakly: the services may be gone when the frame runs.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
