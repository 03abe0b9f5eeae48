#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Tool;
class Toolchain;
class ToolchainHost;

// Builds the tools of the tool document "Toolchain.xml": for every "tool" or "premium_tool"
// element a primary-hand and a secondary-hand Tool of the registered component classes it
// names, once for the user's hands (the local set) and once for drawing the other
// participants' tools (the remote set), which share nothing. Main thread.
//
// A damaged document keeps the tools read before the damage; a component naming a class
// that is not registered is left out with one warning naming the class and the tool; a
// repeated tool name replaces the earlier tool, a tool without a name or a component
// without a class is reported, and a tool nesting deeper than kMaxDepth elements is left
// out: each reason names the tool and its line.
class VE_API ToolFactory
{
public:
    static constexpr int kMaxDepth = 64;
    static constexpr const char* kFileName = "Toolchain.xml";

    explicit ToolFactory(ToolchainHost* host) : m_host(host) {}
    ~ToolFactory();
    ToolFactory(const ToolFactory&) = delete;
    ToolFactory& operator=(const ToolFactory&) = delete;

    // Reads the remote set, then the local set, from the resource "Toolchain.xml".
    void ReadTools(const std::weak_ptr<Toolchain>& toolchain);
    // The same from a document's text (name labels the reports).
    void ReadToolsFromText(const std::string& text, const std::string& name,
                           const std::weak_ptr<Toolchain>& toolchain);

    // The local tools but "ToolSelector", by ascending order.
    std::vector<std::pair<std::string, int>> GetToolList() const;
    // The local instances, their scene prepared first (Get) or untouched (Find); empty for
    // an unknown name.
    std::shared_ptr<Tool> GetPrimaryTool(const std::string& name) const;
    std::shared_ptr<Tool> GetSecondaryTool(const std::string& name) const;
    std::shared_ptr<Tool> FindPrimaryTool(const std::string& name) const;
    std::shared_ptr<Tool> FindSecondaryTool(const std::string& name) const;
    std::shared_ptr<Tool> GetRemoteTool(const std::string& name, bool primary) const;

    using ToolMap = std::map<std::string, std::shared_ptr<Tool>>;

private:
    void ReadToolSet(const std::string& text, const std::string& name, bool local,
                     const std::weak_ptr<Toolchain>& toolchain);

    ToolMap m_primaryTools;
    ToolMap m_secondaryTools;
    ToolMap m_remotePrimaryTools;
    ToolMap m_remoteSecondaryTools;
    ToolchainHost* m_host;
};
