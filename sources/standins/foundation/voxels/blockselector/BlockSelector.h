#pragma once

class Core;
class VoxelProject;

// Stand-in: the tool that picks octree blocks of a project. Idle.
class BlockSelector
{
public:
    BlockSelector(VoxelProject* /*project*/, Core* /*core*/) {}
    void Update(float /*seconds*/) {}
};
