#pragma once
#include "foundation/countingpointmanager/CountingServices.h"

class BaseProject;
class ProjectServices;

// The counting managers' services of one project: its region of interest, volume and
// renderers, and of the application: the session client, the world state, the bound and
// current projects' proofreaders and the room's panel. Without a Core only the project's
// own parts answer.
class ProjectCountingServices : public CountingServices
{
public:
    ProjectCountingServices(ProjectServices* core, BaseProject* project)
        : m_core(core), m_project(project)
    {
    }

    bool IsActiveState() const override;
    void UpdateCountingPoints(const std::vector<AnnotationRecords::ColorPoint>& points) override;
    void UpdateCountingPointColorMap(const std::map<int, int>& counts) override;
    void UpdateCountingPointUniqueID(int id) override;
    const StateSync::WorldState* GetWorldState() const override;
    CountProofreader* GetBoundProofreader() const override;
    CountProofreader* GetCurrentProofreader() const override;
    glm::vec3 GetMin() const override;
    glm::vec3 GetMax() const override;
    bool GetIsRoiDrawn() const override;
    bool GetShowRoi() const override;
    void SetShowRoi(bool show) override;
    std::vector<glm::vec4> GetCutPlaneList() const override;
    void GetBoundingBox(glm::vec3& a, glm::vec3& b) const override;
    void SetRoi(const glm::vec3& min, const glm::vec3& max) override;
    void EnableRoiOption(bool enable) override;
    void SetRoiTransform(const glm::vec3& min, const glm::vec3& max, bool reset) override;
    void PushTextline(const std::string& line) override;
    DenseVoxelRenderer* GetDVR() const override;
    glm::ivec3 GetBlockSize() const override;

private:
    ProjectServices* m_core;
    BaseProject* m_project;
};
