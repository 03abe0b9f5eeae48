// sources/toolchain: the hand-held tools. Hosts query the tools of both hands (names, the
// tool list with its orders, each tool's icon, display name and description, the disabled
// tools) and choose tools; a tool chain of their own can be built over the neutral host.

%{
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/toolfactory/ToolFactory.h"
%}

// What the tools need of the application: opaque to hosts, which hand the neutral one over.
class ToolchainHost
{
public:
    virtual ~ToolchainHost();

private:
    ToolchainHost();
};
class NullToolchainHost : public ToolchainHost
{
public:
    NullToolchainHost();
};

%template(ToolOrderPair) std::pair<std::string, int>;
%template(ToolOrderList) std::vector<std::pair<std::string, int>>;

%shared_ptr(Tool)
// The component table and its templates, the callable of Dispatch and the weak pointer back
// are the engine's own.
%ignore Tool::Tool;
%ignore Tool::Dispatch;
%ignore Tool::GetComponents;
%ignore Tool::GetInputComponents;
%ignore Tool::GetScene;
%ignore Tool::GetMenuHandler;
%ignore Tool::GetSwipeControl;
%ignore Tool::GetToolchain;
%ignore Tool::SetToolchain;
%ignore Tool::GetHost;
%ignore Tool::GetInfo;
%include "toolchain/Tool.h"

%ignore ToolFactory::ToolFactory;
%ignore ToolFactory::ReadTools;
%ignore ToolFactory::ReadToolsFromText;
%ignore ToolFactory::ToolMap;
%include "toolchain/toolfactory/ToolFactory.h"

%shared_ptr(Toolchain)
// The frame's update and drawing run inside the application's frame.
%ignore Toolchain::Update;
%ignore Toolchain::UpdateWristTransform;
%ignore Toolchain::Draw;
%ignore Toolchain::DrawRemoteTools;
%ignore Toolchain::WorldPose;
%ignore Toolchain::SetUsageReporter;
%ignore Toolchain::GetUsageReporter;
%ignore Toolchain::GetToolFactory() const;
// Its shared ownership and controller listening stay inside the engine.
%warnfilter(401, 520) Toolchain;
%include "toolchain/Toolchain.h"
