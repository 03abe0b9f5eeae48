// What the tool document and the menus hand the tool modules' classes: the first part of the
// input is a component element of the tool document (its parameters and nested elements),
// read by every registered class; each further part is a GUI action for the menu handlers
// (lines: action name, argument text, checked flag, value, second value, ongoing flag),
// delivered to every registered menu handler. The components run over the neutral host,
// without the application's services; tool modules join by registering their classes.
#include "support/FuzzSupport.h"
#include "support/GuiActionText.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolMenuHandler.h"
#include "toolchain/ToolchainClassRegistry.h"
#include "veapplication/ToolModules.h"

#include <pugixml.hpp>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterToolModules();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = Fuzz::Split(data, size, 16);
    if (parts.empty())
        return 0;
    pugi::xml_document document;
    document.load_buffer(parts[0].data(), parts[0].size());
    pugi::xml_node element = document.first_child();
    NullToolchainHost host;
    for (const std::string& name : ToolchainClassRegistry::GetRegistrationOrder())
    {
        Tool tool(&host, "fuzzedTool");
        ToolchainComponent* component = CreateToolchainComponent(&tool, name);
        if (!component)
            continue;
        component->ReadParameters(element);
        if (auto* handler = dynamic_cast<ToolMenuHandler*>(component))
            for (size_t i = 1; i < parts.size(); ++i)
                handler->OnEvent(VeTest::ParseGuiAction(parts[i]));
    }
    return 0;
}
