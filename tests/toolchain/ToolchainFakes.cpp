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
    return text.str();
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
