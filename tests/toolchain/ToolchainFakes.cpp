#include "ToolchainFakes.h"
#include "support/ProjectPaths.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace VeTest
{
std::string ShippedToolDocument()
{
    std::ifstream in(std::filesystem::path(VE_PROJECT_DIR) / "data" / "Toolchain.xml");
    std::stringstream text;
    text << in.rdbuf();
    // The tool modules' scenes derive from the default scene; this program holds only the
    // tool chain's own classes, so the default scene stands in for them.
    std::string document = text.str();
    const std::string moduleScene = "\"TransformationToolScene\"";
    for (size_t at = document.find(moduleScene); at != std::string::npos;
         at = document.find(moduleScene, at))
        document.replace(at, moduleScene.size(), "\"DefaultToolScene\"");
    return document;
}

ToolchainRig::ToolchainRig(const std::string& document)
{
    toolchain = std::make_shared<Toolchain>(&host);
    host.toolchain = toolchain;
    toolchain->InitFromText(document, "Toolchain.xml");
    devices = {left, right};
}

void ToolchainRig::Connect()
{
    toolchain->OnControllersChanged(devices, left, right);
}
} // namespace VeTest
