#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class DataSliceRenderer;
class GeometryRenderer;
class MenuStackServices;
class MultiplayerClient;
class NarrationPlayer;
class OctreeDriver;
class RayCaster;
class RenderSchemes;
namespace Qe
{
class VRWorldTransform;
}

// What the octree driver calls of the region-of-interest manager of a project: the writer
// of the mask file and the state of the region and mask tools. The manager implements it;
// the members keep its names.
class OctreeDriverRoi
{
public:
    virtual void SetRoiBB(glm::vec3 a, glm::vec3 b, bool show = true) = 0;
    virtual void SetShowRoi(bool show) = 0;
    virtual void SetLocked(bool locked) = 0;
    virtual void SetIsRoiDrawn(bool drawn) = 0;
    virtual void SetEnableResizingForMaskOctree(bool enable) = 0;
    virtual void SetAreMenusDirty(bool first, bool second) = 0;
    virtual void SelectRoiByID(int id) = 0;
    virtual int GetMaskEditMode() const = 0;
    virtual void SetMaskEditMode(int mode) = 0;
    virtual glm::ivec2 GetColocChannels() const = 0;

    // The mask file: a zero-filled record for (frame, block) at an offset the driver
    // reserved, the saves of a block's voxels, and the commits of the index.
    virtual void AppendMaskBlock(int frame, int block, uint64_t offset, uint64_t size) = 0;
    virtual void SaveMaskBlock(int block, bool async) = 0;
    virtual void SaveMaskBlock(Raster raster, int block, bool async) = 0;
    virtual void WaitForMaskWrites() = 0;
    virtual void HoldMaskCommits() = 0;
    virtual void ReleaseMaskCommits() = 0;
    virtual uint16_t GetPendingSaves() const = 0;
    // Held by every write of the mask file (records by the manager, the index by the
    // driver).
    virtual std::mutex& GetMaskFileMutex() = 0;

protected:
    ~OctreeDriverRoi() = default;
};

// What the octree driver calls of a project: its own (the one that drives it) and the
// current one. Every project implements it; what only a volume project has is null or
// does nothing for other kinds. The members keep the project's names.
class OctreeDriverProject
{
public:
    virtual bool GetIsAttached() const = 0;
    virtual GeometryRenderer* GetGrFront() const = 0;
    virtual OctreeDriverRoi* GetROIManager() const = 0;
    virtual RayCaster* GetRayCaster() const = 0;
    virtual OctreeDriver* GetOctree() const = 0;
    virtual RenderSchemes* GetRenderSchemes() const = 0;
    virtual std::shared_ptr<DataSliceRenderer> GetDataSliceRenderer() const = 0;
    // The list of intensities is ready: mesh each of them.
    virtual void CreateMeshByIntensity() = 0;
    // The count of every mask's volume ended, and the histogram of one mask.
    virtual void CreateStackForMaskMVD() = 0;
    virtual void UpdateMaskMVD(uint16_t maskId, const std::vector<glm::vec4>& histogram) = 0;

protected:
    ~OctreeDriverProject() = default;
};

// What the octree driver calls of the application (Core implements it): the room's
// world transform, the session, the menus and the open projects.
class OctreeDriverServices
{
public:
    virtual Qe::VRWorldTransform* GetVRWorldTransform() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual MenuStackServices* GetMenuStateMachine() const = 0;
    // The main project, the attached one and the current one (null when there is none).
    virtual OctreeDriverProject* GetProject() const = 0;
    virtual OctreeDriverProject* GetAttachedProject() const = 0;
    virtual OctreeDriverProject* GetCurrentProject() const = 0;

protected:
    ~OctreeDriverServices() = default;
};
