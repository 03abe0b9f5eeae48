#pragma once
// Stand-in for the volume project until the projects provide it: only the members
// other subsystems call.
#include "projects/BaseProject.h"

#include <filesystem>

class DataSliceRenderer;
class OctreeDriver;
class RenderSchemes;

class VoxelProject : public BaseProject
{
public:
    // Request a histogram or a colocalisation pass on the next frame.
    void CreateHistogram() {}
    void CalculateColoc() {}
    // The project's container file.
    std::filesystem::path GetPathToProjectFile() const { return {}; }
    // The project's render schemes and octree driver; none here.
    RenderSchemes* GetRenderSchemes() const { return nullptr; }
    OctreeDriver* GetOctreeDriver() const { return nullptr; }
    DataSliceRenderer* GetDataSliceRenderer() const { return nullptr; }
};
