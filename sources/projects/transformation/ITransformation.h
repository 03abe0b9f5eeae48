#pragma once
#include "common/VeApi.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;

// How a project is placed in the room: its local bounding box, position, rotation and
// uniform scale relative to an anchor (an offset and a parent matrix), and a per-axis
// correction scale for the voxel aspect. "Local" is the frame of the box, "room" the
// frame of the VR room.
class VE_API ITransformation
{
public:
    virtual ~ITransformation() = default;

    virtual void GetBoundingBox(glm::vec3& min, glm::vec3& max) const = 0;
    virtual void SetBoundingBox(const glm::vec3& min, const glm::vec3& max) = 0;
    virtual void SetPosition(const glm::vec3& roomPosition) = 0;
    virtual void SetRotation(const glm::mat4& rotation) = 0;
    virtual void SetScale(float scale) = 0;
    virtual void SetOffset(const glm::vec3& /*offset*/) {}
    virtual void SetParentMatrix(const glm::mat4& /*parent*/) {}
    virtual void SetCorrectionScale(const glm::vec3& scale) = 0;
    virtual glm::vec3 GetCorrectionScale() const = 0;
    virtual glm::vec3 GetPosition() const = 0;
    virtual glm::mat4 GetRotation() const = 0;
    virtual float GetScale() const = 0;
    virtual glm::vec3 GetOffset() const { return glm::vec3(0.0f); }
    virtual glm::mat4 GetParentMatrix() const { return glm::mat4(1.0f); }
    virtual void DrawBoundingBox(GeometryRenderer* renderer, const glm::ivec4& colour) = 0;
    virtual glm::mat4 GetUnscaledTransform() const = 0;
    // The project's model matrix: local to room.
    virtual glm::mat4 GetCorrectedTransform() const = 0;
    virtual void SetTransform(const glm::mat4& room) = 0;
    virtual void SetChairTransform(const glm::mat4& /*chair*/) {}
    virtual void SetLocalTransform(const glm::mat4& local) = 0;
    virtual glm::mat4 GetInverseUnscaledTransform() const = 0;
    virtual glm::mat4 GetInverseTransform() const = 0;
    virtual glm::mat4 GetPlacementTransform() const = 0;
    virtual void ResetPlacement() = 0;
    virtual void ToAnchorFrameRay(glm::vec3& origin, glm::vec3& direction) const = 0;
    virtual glm::vec3 WorldToLocal(const glm::vec3& p) const = 0;
    virtual glm::vec3 LocalToWorld(const glm::vec3& p) const = 0;
    virtual glm::vec3 ToAnchorFrame(const glm::vec3& p) const { return p; }
    virtual float RoomLengthToLocal(float length) const = 0;
    virtual float GetNormalisedScale() const = 0;
    virtual void Rotate(const glm::mat4& rotation) = 0;
    // True when the flag changed (the placement is then reset).
    virtual bool SetPinned(bool pinned) = 0;
};
