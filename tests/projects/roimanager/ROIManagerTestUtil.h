#pragma once
#include "projects/roimanager/ROIManager.h"

class DenseVoxelRenderer;
class OctreeDriver;

// Points a manager without a project at an octree and a renderer of the test's own.
struct ROIManagerTestAccess
{
    static void SetOctree(ROIManager& roi, OctreeDriver* octree) { roi.m_octreeOverride = octree; }
    static void SetRenderer(ROIManager& roi, DenseVoxelRenderer* dvr)
    {
        roi.m_rendererOverride = dvr;
    }
    static size_t QueuedAppends(ROIManager& roi)
    {
        std::lock_guard<std::mutex> lock(roi.m_queueMutex);
        return roi.m_appendQueue.size();
    }
};
