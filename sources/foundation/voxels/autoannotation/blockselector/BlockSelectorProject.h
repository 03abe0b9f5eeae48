#pragma once
#include <glm/vec3.hpp>

class GeometryRenderer;

// What the block selector asks of the volume project it belongs to; the project
// implements it.
class BlockSelectorProject
{
public:
    virtual ~BlockSelectorProject() = default;
    // The level of the full-resolution blocks (the root is level 0).
    virtual int GetBlockSelectorPyramidHeight() const = 0;
    // Children per node: 8 (x, y and z halved per level) or 4 (only x and y).
    virtual int GetBlockSelectorTreeK() const = 0;
    // The volume box in the model space the picks are given in.
    virtual void GetBlockSelectorVolumeBox(glm::vec3& min, glm::vec3& max) const = 0;
    // The renderer whose geometry is drawn and emptied this frame; may be null.
    virtual GeometryRenderer* GetBlockSelectorRenderer() const = 0;
};
