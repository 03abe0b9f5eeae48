#pragma once
#include "PvrWriter.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

// The HUD's warning sign, the citation panel's card and the pictograms the shipped documents
// name: the controller's menu and talk buttons (ControllerConstants.xml), the face icons of
// the tools (Toolchain.xml) and the options of the volume renders
// (shaders/RenderSchemes.xml). Drawn from distances to simple shapes, their edges smoothed
// over one texel, the pictograms mostly white on a transparent ground so that the GUI's
// colour tints them.
namespace Icons
{
struct Icon
{
    std::string file; // under Textures/
    PvrWriter::Image image;
};

// The icons, 96 texels square but for the 64 of the warning sign, the card and the laser
// pointer's spot, the 128 of the radial menu's face and the project placeholder and the
// 256 of the podium's arrows.
std::vector<Icon> All();

// Straight (not premultiplied) colour and opacity in [0, 1] of the texel whose centre is p,
// in [0, 1] with y up; texels is the side in texels, to turn distances into coverage.
using Paint = std::function<glm::vec4(const glm::vec2& p, float texels)>;
// A square RGBA8 picture painted texel by texel.
PvrWriter::Image Draw(const Paint& paint, uint32_t size = 96);
} // namespace Icons
