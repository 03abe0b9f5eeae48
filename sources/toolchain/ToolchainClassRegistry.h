#pragma once
#include "common/VeApi.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class Tool;
class ToolchainComponent;

// Makes a component of one registered class for a tool, stored in the tool's table.
class ToolchainClassCreator
{
public:
    virtual ~ToolchainClassCreator() = default;
    virtual ToolchainComponent* Create(Tool* tool) const = 0;
};

// The component classes the tool document may name, by their own class names (compared
// byte by byte): filled once while the library loads, before anything else runs (one
// "Registered toolchain class: %s" line each, in registration order), and only read after.
// It holds the classes that are built; a document naming another loads without it.
class VE_API ToolchainClassRegistry
{
public:
    static const std::map<std::string, const ToolchainClassCreator*>& GetClasses();
    // The names in registration order.
    static const std::vector<std::string>& GetRegistrationOrder();
};

// A new component of the class registered under `name` in the tool's table, or null
// (nothing logged, nothing added) for a name that is not registered.
VE_API ToolchainComponent* CreateToolchainComponent(Tool* tool, const std::string& name);
