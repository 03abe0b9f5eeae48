#pragma once

class BaseProject;
namespace Qe
{
class VRWorldTransform;
}

// Stand-in: the slab that follows the head. Off.
struct HeadSlabManager
{
    bool enabled = false;
    bool locked = false;

    // Places the slab for this frame.
    void Update(Qe::VRWorldTransform* /*world*/, BaseProject* /*project*/) {}
};
