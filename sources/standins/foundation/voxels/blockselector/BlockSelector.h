#pragma once

class ProjectServices;
class VoxelProject;

// Stand-in: the tool that picks octree blocks of a project. Idle.
class BlockSelector
{
public:
    BlockSelector(VoxelProject* /*project*/, ProjectServices* /*core*/) {}
    void Update(float /*seconds*/) {}
};
