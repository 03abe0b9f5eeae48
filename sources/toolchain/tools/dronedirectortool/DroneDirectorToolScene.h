#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"

// The drone director's scene: the default scene (the controller model) under a name of its own.
class VE_API DroneDirectorToolScene : public DefaultToolScene
{
public:
    explicit DroneDirectorToolScene(Tool* tool) : DefaultToolScene(tool) {}
};
