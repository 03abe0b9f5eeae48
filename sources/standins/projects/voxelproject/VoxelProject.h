#pragma once
// Stand-in for the volume project until the projects provide it: only what the VR back
// ends call.
#include "projects/BaseProject.h"

class VoxelProject : public BaseProject
{
};
