#pragma once
#include "projects/UserCoordinateFrameTransformation.h"

#include <glm/glm.hpp>
#include <string>

class Core;
class RayCaster;
class ROIManager;
class VoxelProject;

// Stand-in: an open project as a viewable object in the room. Its placement is the real
// coordinate frame, at its defaults.
class BaseProject
{
public:
    BaseProject() = default;
    explicit BaseProject(Core* /*core*/) {}
    virtual ~BaseProject() = default;

    // The project itself for a volume project, else null.
    virtual VoxelProject* ToVoxelProject() { return nullptr; }
    // Whether this is the attached (second) project.
    bool GetIsAttached() const { return m_attached; }
    void SetIsAttached(bool attached) { m_attached = attached; }
    const std::string& GetProjectName() const { return m_name; }
    std::string GetProjectUnit() const { return std::string(); }
    UserCoordinateFrameTransformation* GetTransformation() { return &m_transformation; }
    // Null: no region-of-interest manager and no ray caster.
    ROIManager* GetROIManager() const { return nullptr; }
    RayCaster* GetRayCaster() const { return nullptr; }

    void ResetPositionInRoom() {}
    void SetRotateX(bool /*rotate*/) {}
    void SetRotateY(bool /*rotate*/) {}
    void SetRotateZ(bool /*rotate*/) {}
    void SetMoveMeshOnly(bool /*moveMeshOnly*/) {}
    bool GetIsTransformationDirty() const { return m_transformationDirty; }
    void SetIsTransformationDirty(bool dirty) { m_transformationDirty = dirty; }
    virtual void SetCutPlaneObject(const glm::vec4& /*plane*/, bool /*share*/) {}

protected:
    std::string m_name;
    UserCoordinateFrameTransformation m_transformation;
    bool m_attached = false;
    bool m_transformationDirty = false;
};
