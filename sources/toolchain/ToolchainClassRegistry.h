#pragma once
#include "common/VeApi.h"
#include "toolchain/Tool.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Makes a component of one registered class for a tool, stored in the tool's table.
class ToolchainClassCreator
{
public:
    virtual ~ToolchainClassCreator() = default;
    virtual ToolchainComponent* Create(Tool* tool) const = 0;
};

// The creator of class T: Tool::AddComponent<T>. One static instance per class.
template <typename T> class TypedToolchainClassCreator final : public ToolchainClassCreator
{
public:
    ToolchainComponent* Create(Tool* tool) const override { return tool->AddComponent<T>(); }
};

// The component classes the tool document may name, by their own class names (compared
// byte by byte). The tool chain's own classes enter while the library loads; the tool
// modules above it enter through Register, which the application calls for each of them
// before the tool document is read. Whatever the order of the calls, the registration order
// is that of the full class list (names outside it follow, in the order of their calls).
// It holds the classes that are built; a document naming another loads without it. Main
// thread; only read once the tools exist.
class VE_API ToolchainClassRegistry
{
public:
    // Adds the class under the name, replacing an earlier entry of that name (which keeps
    // its place). The creator must outlive the registry.
    static void Register(const std::string& name, const ToolchainClassCreator* creator);
    template <typename T> static void Register(const std::string& name)
    {
        static const TypedToolchainClassCreator<T> creator;
        Register(name, &creator);
    }
    static const std::map<std::string, const ToolchainClassCreator*>& GetClasses();
    // The names in registration order.
    static const std::vector<std::string>& GetRegistrationOrder();
    // One "Registered toolchain class: %s" line per class, in registration order; the tool
    // chain writes them before it reads the tool document.
    static void LogRegisteredClasses();
    // The position of the name in the full class list, or the list's length.
    static size_t ListPosition(const std::string& name);
};

// A new component of the class registered under `name` in the tool's table, or null
// (nothing logged, nothing added) for a name that is not registered.
VE_API ToolchainComponent* CreateToolchainComponent(Tool* tool, const std::string& name);
