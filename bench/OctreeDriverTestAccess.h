#pragma once
#include "foundation/voxels/octreedriver/OctreeDriver.h"

#include <mutex>
#include <vector>

// The benchmarks' way into the driver, as the tests have it: blocks uploaded and drawn
// without a view, and the statistics pass run on them.
struct OctreeDriverTestAccess
{
    static bool Upload(OctreeDriver& d, int block, const Raster& r)
    {
        return d.UploadBlock(block, r);
    }
    static void SetDrawList(OctreeDriver& d, const std::vector<DrawBlock>& list)
    {
        d.ClearDrawList();
        std::lock_guard<std::mutex> lock(d.m_drawListMutex);
        d.m_drawList = list;
    }
    static void Run(OctreeDriver& d, const BlockBox& volume) { d.RunStatisticsPass(volume); }
    // The histogram and mask volumes by compute programs (false) or on the worker threads.
    static void SetStatisticsOnWorkers(OctreeDriver& d, bool workers)
    {
        d.m_statisticsDevice = workers ? 1 : 0;
    }
    static void SetRayCaster(OctreeDriver& d, RayCaster* caster) { d.m_rayCasterOverride = caster; }
    static void ShareMask(OctreeDriver& d, int node, const VoxelTexture3D& mask)
    {
        d.m_maskNodes[size_t(node)] = mask;
    }
    static VoxelTexture3D& Mask(OctreeDriver& d, int node) { return d.m_maskNodes[size_t(node)]; }
};
