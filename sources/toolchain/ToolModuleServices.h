#pragma once

// The common base of the service interfaces the tool modules declare: each module above the
// tool chain names what it calls of the application in an interface of its own, derived
// virtually from this one, which the application's services object implements. The host
// hands that object out (ToolchainHost::GetToolServices) and a component finds its module's
// view of it with ToolServicesOf; over a host without one it finds nothing and does nothing.
class ToolModuleServices
{
public:
    virtual ~ToolModuleServices() = default;
};
