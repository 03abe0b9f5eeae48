#pragma once
#include "foundation/multivariatedata/visualization/VisualizationServices.h"

#include <memory>

class ProjectServices;

// What a project's scatter plots receive of the application: its object scene,
// world-space renderer and label textures, and the shared frame and axes of the
// multiplayer client and the world state. Null without services.
std::shared_ptr<MVD::VisualizationServices> MakeProjectVisualizationServices(ProjectServices* core);
