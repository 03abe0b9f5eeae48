#pragma once
#include "PvrWriter.h"

#include <string>
#include <vector>

// The pictograms the shipped documents name: the controller's menu and talk buttons
// (ControllerConstants.xml), the face icons of the tools (Toolchain.xml) and the options of
// the volume renders (shaders/RenderSchemes.xml). Drawn from distances to simple shapes,
// their edges smoothed over one texel, mostly white on a transparent ground so that the
// GUI's colour tints them.
namespace Icons
{
struct Icon
{
    std::string file; // under Textures/
    PvrWriter::Image image;
};

std::vector<Icon> All();
} // namespace Icons
