#include "toolchain/Tool.h"

#include "toolchain/ToolMenuHandler.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/SwipeControl.h"

#include <algorithm>

Tool::Tool(ToolchainHost* host, std::string name) : m_host(host), m_name(std::move(name)) {}

Tool::~Tool()
{
    // The components go last: their destructors may still look at the tool.
    m_inputComponents.clear();
    m_components.clear();
}

void Tool::SetInfo(const std::string& icon, const std::string& displayName,
                   const std::string& description)
{
    m_icon = icon;
    m_displayName = displayName;
    m_description = description;
}

void Tool::GetInfo(std::string& icon, std::string& displayName, std::string& description) const
{
    icon = m_icon;
    displayName = m_displayName;
    description = m_description;
}

std::vector<std::string> Tool::GetInfoList() const
{
    return {m_icon, m_displayName, m_description};
}

void Tool::BuildInputList()
{
    m_inputComponents.clear();
    for (const auto& component : m_components)
        if (component)
            m_inputComponents.push_back(component);
    std::stable_sort(m_inputComponents.begin(), m_inputComponents.end(),
                     [](const auto& a, const auto& b)
                     {
                         const bool aAlways = a->GetInputMode() == ToolchainComponent::Always;
                         const bool bAlways = b->GetInputMode() == ToolchainComponent::Always;
                         if (aAlways != bAlways)
                             return aAlways;
                         if (aAlways)
                             return false;
                         return a->GetPriority() > b->GetPriority();
                     });
}

bool Tool::Dispatch(const std::function<bool(ToolchainComponent&)>& offer)
{
    bool consumed = false;
    // A copy: a component may replace the tool's table while it handles the event.
    const std::vector<std::shared_ptr<ToolchainComponent>> components = m_inputComponents;
    for (const auto& component : components)
    {
        if (component->GetInputMode() == ToolchainComponent::Always)
        {
            consumed = offer(*component) || consumed;
            continue;
        }
        if (consumed)
            return true;
        consumed = offer(*component);
    }
    return consumed;
}

void Tool::PrepareScene()
{
    if (!m_scenePending)
        return;
    DefaultToolScene* scene = GetScene();
    if (!scene || scene->IsHidden())
        return;
    scene->SetMaterialFactory(m_host ? m_host->GetMaterialFactory() : nullptr);
    scene->LoadControllerModels(m_isPrimary);
    m_scenePending = false;
}

DefaultToolScene* Tool::GetScene() const
{
    return Find<DefaultToolScene>();
}

ToolMenuHandler* Tool::GetMenuHandler() const
{
    return Find<ToolMenuHandler>();
}

SwipeControl* Tool::GetSwipeControl() const
{
    return Find<SwipeControl>();
}
