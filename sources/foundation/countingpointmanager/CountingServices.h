#pragma once
#include "projectfileio/DBHelpers.h" // the annotation records

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <string>
#include <vector>

class CountProofreader;
class DenseVoxelRenderer;
namespace StateSync
{
class WorldState;
}

// What the counting managers of a project need of the project and of the application
// around it, implemented where those are known (the project), so that the managers reach
// neither the project classes nor Core. Members keep the names of what they stand for
// (MultiplayerClient::UpdateCountingPoints, ROIManager::GetMin, RoomManager::PushTextline,
// OctreeDriver::SetRoi, ...). A manager without services (made by a host or an import
// only to read and write the store) draws, shares and proofreads nothing.
class CountingServices
{
public:
    virtual ~CountingServices() = default;

    // The session: connected or recording, when store writes wait (the store guard).
    virtual bool IsActiveState() const = 0;
    // Publishing: the whole point list, the counts per colour and the identifier counter
    // go to the world state and to the session.
    virtual void UpdateCountingPoints(const std::vector<AnnotationRecords::ColorPoint>& points) = 0;
    virtual void UpdateCountingPointColorMap(const std::map<int, int>& counts) = 0;
    virtual void UpdateCountingPointUniqueID(int id) = 0;
    // The shared world state, null when there is none.
    virtual const StateSync::WorldState* GetWorldState() const = 0;

    // The proofreader of the bound project and that of the current project (the attached
    // one while it is bound), null when there is none.
    virtual CountProofreader* GetBoundProofreader() const = 0;
    virtual CountProofreader* GetCurrentProofreader() const = 0;

    // The project's region of interest: its box, whether one was drawn, whether it shows.
    virtual glm::vec3 GetMin() const = 0;
    virtual glm::vec3 GetMax() const = 0;
    virtual bool GetIsRoiDrawn() const = 0;
    virtual bool GetShowRoi() const = 0;
    virtual void SetShowRoi(bool show) = 0;
    // The volume's active cut planes (a, b, c, d): a point is kept where
    // a x + b y + c z + d >= 0.
    virtual std::vector<glm::vec4> GetCutPlaneList() const = 0;
    // The project's box as its placement gives it: two corners, not ordered per component.
    virtual void GetBoundingBox(glm::vec3& a, glm::vec3& b) const = 0;

    // What the volume shows: the octree's region box, the render option "ROI" of the
    // current render scheme, and the region transform of the mask renderer (fractions of
    // the volume; identity when reset).
    virtual void SetRoi(const glm::vec3& min, const glm::vec3& max) = 0;
    virtual void EnableRoiOption(bool enable) = 0;
    virtual void SetRoiTransform(const glm::vec3& min, const glm::vec3& max, bool reset) = 0;

    // Appends a line to the room's text panel.
    virtual void PushTextline(const std::string& line) = 0;

    // The mask pass: the project's mask renderer (null when it has none) and the block
    // size of its file.
    virtual DenseVoxelRenderer* GetDVR() const = 0;
    virtual glm::ivec3 GetBlockSize() const = 0;
};
