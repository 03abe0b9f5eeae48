#include "toolchain/toolfactory/ToolFactory.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainClassRegistry.h"

#include <algorithm>
#include <pugixml.hpp>
#include <set>
#include <vector>

namespace
{
// The 1-based line of a node in the text it was parsed from.
int LineOf(const std::string& text, const pugi::xml_node& node)
{
    const ptrdiff_t offset = node.offset_debug();
    if (offset < 0)
        return 0;
    const size_t end = std::min(size_t(offset), text.size());
    return 1 + int(std::count(text.begin(), text.begin() + ptrdiff_t(end), '\n'));
}

// Whether the element's subtree nests deeper than limit elements, walked without recursion.
bool NestsDeeperThan(const pugi::xml_node& element, int limit)
{
    std::vector<std::pair<pugi::xml_node, int>> stack{{element, 1}};
    while (!stack.empty())
    {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > limit)
            return true;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element)
                stack.emplace_back(child, depth + 1);
    }
    return false;
}

ToolchainComponent::InputMode InputModeOf(const pugi::xml_node& component)
{
    return std::string(component.attribute("inputmode").value()) == "queue"
               ? ToolchainComponent::Queue
               : ToolchainComponent::Always;
}

std::shared_ptr<Tool> FindIn(const ToolFactory::ToolMap& tools, const std::string& name)
{
    auto it = tools.find(name);
    return it == tools.end() ? nullptr : it->second;
}
} // namespace

ToolFactory::~ToolFactory() = default;

void ToolFactory::ReadTools(const std::weak_ptr<Toolchain>& toolchain)
{
    Print(LogLevel::Info, "Reading tools list: %s", kFileName);
    Qe::FileHandle file = Qe::FileSystem::OpenFile(kFileName);
    if (!file.Valid())
    {
        VE_LOG_ERROR("Missing file: %s", kFileName);
        return;
    }
    std::string text(file.GetSize(), '\0');
    size_t count = 0;
    if (!text.empty() && !file.Read(text.data(), text.size(), &count))
    {
        VE_LOG_ERROR("Missing file: %s", kFileName);
        return;
    }
    text.resize(count);
    ReadToolsFromText(text, kFileName, toolchain);
}

void ToolFactory::ReadToolsFromText(const std::string& text, const std::string& name,
                                    const std::weak_ptr<Toolchain>& toolchain)
{
    ReadToolSet(text, name, false, toolchain);
    ReadToolSet(text, name, true, toolchain);
}

void ToolFactory::ReadToolSet(const std::string& text, const std::string& name, bool local,
                              const std::weak_ptr<Toolchain>& toolchain)
{
    ToolMap& primaries = local ? m_primaryTools : m_remotePrimaryTools;
    ToolMap& secondaries = local ? m_secondaryTools : m_remoteSecondaryTools;
    // Both sets read the same text: the local one alone reports.
    auto report = [&](const char* format, auto... arguments)
    {
        if (local)
            Print(LogLevel::Warning, format, arguments...);
    };
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
    {
        const size_t end = std::min(size_t(std::max<ptrdiff_t>(parsed.offset, 0)), text.size());
        const int line = 1 + int(std::count(text.begin(), text.begin() + ptrdiff_t(end), '\n'));
        report("%s: %s at line %d; the tools before it are read", name.c_str(),
               parsed.description(), line);
    }
    std::set<std::string> seen;
    for (pugi::xml_node element : document.child("tools").children())
    {
        const std::string kind = element.name();
        if (kind != "tool" && kind != "premium_tool")
            continue;
        const std::string toolName = element.attribute("name").value();
        const int line = LineOf(text, element);
        if (NestsDeeperThan(element, kMaxDepth))
        {
            report("%s: tool \"%s\" at line %d nests deeper than %d elements; left out",
                   name.c_str(), toolName.c_str(), line, kMaxDepth);
            continue;
        }
        if (toolName.empty())
            report("%s: the tool at line %d has no name", name.c_str(), line);
        if (!seen.insert(toolName).second)
            report("%s: tool \"%s\" at line %d repeats an earlier name and replaces that tool",
                   name.c_str(), toolName.c_str(), line);
        const std::string icon = element.attribute("icon").value();
        const std::string displayName = element.attribute("displayName").value();
        const std::string voiceCmd = element.attribute("voiceCmd").value();
        const std::string description = element.child("description").attribute("text").value();
        const int order = element.attribute("order").as_int();

        auto p = std::make_shared<Tool>(m_host, toolName);
        auto s = std::make_shared<Tool>(m_host, toolName);
        for (Tool* tool : {p.get(), s.get()})
        {
            // Set before the components read their parameters: their hand's keys follow it.
            tool->SetPrimary(tool == p.get());
            tool->SetOrder(order);
            tool->SetVoiceCommand(voiceCmd);
            tool->SetToolchain(toolchain);
        }
        std::set<std::string> unknown;
        for (pugi::xml_node component : element.children("component"))
        {
            const std::string className = component.attribute("class").value();
            if (className.empty())
            {
                report("%s: a component of tool \"%s\" at line %d names no class", name.c_str(),
                       toolName.c_str(), LineOf(text, component));
                continue;
            }
            ToolchainComponent* primary = CreateToolchainComponent(p.get(), className);
            ToolchainComponent* secondary = CreateToolchainComponent(s.get(), className);
            if (!primary || !secondary)
            {
                if (unknown.insert(className).second)
                    report("%s: tool \"%s\" at line %d names the component class \"%s\", which "
                           "is not built; the tool is read without it",
                           name.c_str(), toolName.c_str(), LineOf(text, component),
                           className.c_str());
                continue;
            }
            primary->ReadParameters(component);
            secondary->ReadParameters(component);
            const ToolchainComponent::InputMode mode = InputModeOf(component);
            const int priority = component.attribute("priority").as_int();
            for (ToolchainComponent* made : {primary, secondary})
            {
                made->SetInputMode(mode);
                made->SetPriority(priority);
            }
        }
        p->BuildInputList();
        s->BuildInputList();
        if (!local)
        {
            p->PrepareScene();
            s->PrepareScene();
        }
        p->SetInfo(icon, displayName, description);
        s->SetInfo(icon, displayName, description);
        primaries[toolName] = std::move(p);
        secondaries[toolName] = std::move(s);
    }
}

std::vector<std::pair<std::string, int>> ToolFactory::GetToolList() const
{
    std::vector<std::pair<std::string, int>> list;
    for (const auto& [name, tool] : m_primaryTools)
        if (name != "ToolSelector")
            list.emplace_back(name, tool->GetOrder());
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return list;
}

std::shared_ptr<Tool> ToolFactory::GetPrimaryTool(const std::string& name) const
{
    std::shared_ptr<Tool> tool = FindIn(m_primaryTools, name);
    if (tool)
        tool->PrepareScene();
    return tool;
}

std::shared_ptr<Tool> ToolFactory::GetSecondaryTool(const std::string& name) const
{
    std::shared_ptr<Tool> tool = FindIn(m_secondaryTools, name);
    if (tool)
        tool->PrepareScene();
    return tool;
}

std::shared_ptr<Tool> ToolFactory::FindPrimaryTool(const std::string& name) const
{
    return FindIn(m_primaryTools, name);
}

std::shared_ptr<Tool> ToolFactory::FindSecondaryTool(const std::string& name) const
{
    return FindIn(m_secondaryTools, name);
}

std::shared_ptr<Tool> ToolFactory::GetRemoteTool(const std::string& name, bool primary) const
{
    return FindIn(primary ? m_remotePrimaryTools : m_remoteSecondaryTools, name);
}
