#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/IController.h"
#include "toolchain/ToolchainComponent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DefaultToolScene;
class SwipeControl;
class Toolchain;
class ToolchainHost;
class ToolMenuHandler;

// One hand-held tool as it serves one hand: a named bundle of components built from one tool
// element of the tool document, indexed by their classes' type indices. The tool factory
// builds two of each (one per hand) and owns them; the tool chain puts them into the hands'
// slots, gives them the hand's controller and routes the events. Main thread.
class VE_API Tool
{
public:
    Tool(ToolchainHost* host, std::string name);
    ~Tool();
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // A new T for this tool at T's index, replacing what was there.
    template <typename T> T* AddComponent()
    {
        const int index = T::GetTypeIndex();
        if (size_t(index) >= m_components.size())
            m_components.resize(size_t(index) + 1);
        auto component = std::make_shared<T>(this);
        T* raw = component.get();
        m_components[size_t(index)] = std::move(component);
        return raw;
    }
    // The component at T's index, or null; the table never grows here.
    template <typename T> T* Find() const
    {
        const int index = T::GetTypeIndex();
        if (size_t(index) >= m_components.size())
            return nullptr;
        return static_cast<T*>(m_components[size_t(index)].get());
    }

    void SetOrder(int32_t order) { m_order = order; }
    int32_t GetOrder() const { return m_order; }
    void SetVoiceCommand(const std::string& command) { m_voiceCmd = command; }
    const std::string& GetVoiceCommand() const { return m_voiceCmd; }
    void SetInfo(const std::string& icon, const std::string& displayName,
                 const std::string& description);
    void GetInfo(std::string& icon, std::string& displayName, std::string& description) const;
    // Icon, display name, description.
    std::vector<std::string> GetInfoList() const;
    const std::string& GetName() const { return m_name; }
    const std::string& GetDisplayName() const { return m_displayName; }

    void SetController(Qe::VR::IControllerPtr controller) { m_controller = std::move(controller); }
    const Qe::VR::IControllerPtr& GetController() const { return m_controller; }
    void SetToolchain(std::weak_ptr<Toolchain> toolchain) { m_toolchain = std::move(toolchain); }
    std::shared_ptr<Toolchain> GetToolchain() const { return m_toolchain.lock(); }
    ToolchainHost* GetHost() const { return m_host; }
    bool IsPrimary() const { return m_isPrimary; }
    void SetPrimary(bool primary) { m_isPrimary = primary; }
    int32_t GetButtonLabelState() const { return m_buttonLabelState; }
    void SetButtonLabelState(int32_t state) { m_buttonLabelState = state; }
    // Set while the tool places registration points instead of grabbing.
    bool GetPointMode() const { return m_pointMode; }
    void SetPointMode(bool on) { m_pointMode = on; }
    bool IsScenePending() const { return m_scenePending; }
    void SetScenePending(bool pending) { m_scenePending = pending; }

    // Every Always component first, in table order, then the Queue components by
    // descending priority (ties in table order).
    void BuildInputList();
    // Offers an event: every Always component sees it; the Queue components one after
    // another until one answers true, none when an Always component did.
    bool Dispatch(const std::function<bool(ToolchainComponent&)>& offer);
    // Loads the scene's controller models once while the flag is set and the scene is shown.
    void PrepareScene();

    DefaultToolScene* GetScene() const;
    ToolMenuHandler* GetMenuHandler() const;
    bool HasMenuHandler() const { return GetMenuHandler() != nullptr; }
    SwipeControl* GetSwipeControl() const;

    const std::vector<std::shared_ptr<ToolchainComponent>>& GetComponents() const
    {
        return m_components;
    }
    const std::vector<std::shared_ptr<ToolchainComponent>>& GetInputComponents() const
    {
        return m_inputComponents;
    }

private:
    std::vector<std::shared_ptr<ToolchainComponent>> m_components;
    std::vector<std::shared_ptr<ToolchainComponent>> m_inputComponents;
    Qe::VR::IControllerPtr m_controller;
    std::weak_ptr<Toolchain> m_toolchain;
    ToolchainHost* m_host;
    std::string m_name;
    std::string m_icon;
    std::string m_displayName;
    std::string m_description;
    std::string m_voiceCmd;
    int32_t m_order = 0;
    int32_t m_buttonLabelState = 0;
    bool m_isPrimary = false;
    bool m_scenePending = true;
    bool m_pointMode = false;
};
