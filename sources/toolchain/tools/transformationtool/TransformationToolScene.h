#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"

// The transformation tool's scene: the controller, and while a point-set mode is on a small
// sphere at the tip, red when the next point is the first of a pair, blue for the second.
class VE_API TransformationToolScene : public DefaultToolScene
{
public:
    explicit TransformationToolScene(Tool* tool) : DefaultToolScene(tool) {}

    void Draw(RenderQueue& queue, const Qe::Camera* camera) override;
};
