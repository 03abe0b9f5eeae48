// Tool documents as the tool factory reads them: the tools, their components built from the
// registered classes with their parameters and controller descriptions, both hands and both
// sets; then each tool's components are offered a press and a frame, as a hand would.
#include "support/FuzzSupport.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/toolfactory/ToolFactory.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NullToolchainHost host;
    ToolFactory factory(&host);
    factory.ReadToolsFromText(std::string(reinterpret_cast<const char*>(data), size),
                              "Toolchain.xml", {});
    for (const auto& [name, order] : factory.GetToolList())
        for (const std::shared_ptr<Tool>& tool :
             {factory.GetPrimaryTool(name), factory.GetSecondaryTool(name)})
        {
            tool->Dispatch([](ToolchainComponent& component)
                           { return component.OnButtonPress(nullptr, nullptr, 4); });
            for (const auto& component : tool->GetComponents())
                if (component)
                    component->Update(0.016f);
        }
    return 0;
}
