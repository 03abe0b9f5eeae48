#pragma once
#include "common/VeApi.h"
#include "projects/transformation/ITransformation.h"

// The placement every project uses. Unpinned, the box hangs in the room at a position of
// its own; pinned (mirror mode), it is carried by the anchor in front of a chair.
// Copyable member-wise.
class VE_API UserCoordinateFrameTransformation : public ITransformation
{
public:
    // Where an unpinned reset puts the box centre, and the pinned anchor offset.
    static constexpr glm::vec3 k_roomCentre{0.0f, 0.25f, 1.4f};
    static constexpr glm::vec3 k_pinnedOffset{0.0f, 0.3f, 1.4f};
    // A box whose depth (z) times this is at most its width and its height is flat:
    // ResetPlacement stands it up facing the viewer.
    static constexpr float k_flatRatio = 8.0f;

    void GetBoundingBox(glm::vec3& min, glm::vec3& max) const override;
    void SetBoundingBox(const glm::vec3& min, const glm::vec3& max) override;
    void SetPosition(const glm::vec3& roomPosition) override;
    void SetRotation(const glm::mat4& rotation) override;
    void SetScale(float scale) override;
    void SetOffset(const glm::vec3& offset) override;
    void SetParentMatrix(const glm::mat4& parent) override;
    void SetCorrectionScale(const glm::vec3& scale) override;
    glm::vec3 GetCorrectionScale() const override;
    glm::vec3 GetPosition() const override;
    glm::mat4 GetRotation() const override;
    float GetScale() const override;
    glm::vec3 GetOffset() const override;
    glm::mat4 GetParentMatrix() const override;
    void DrawBoundingBox(GeometryRenderer* renderer, const glm::ivec4& colour) override;
    glm::mat4 GetUnscaledTransform() const override;
    glm::mat4 GetCorrectedTransform() const override;
    void SetTransform(const glm::mat4& room) override;
    void SetChairTransform(const glm::mat4& chair) override;
    void SetLocalTransform(const glm::mat4& local) override;
    glm::mat4 GetInverseUnscaledTransform() const override;
    glm::mat4 GetInverseTransform() const override;
    glm::mat4 GetPlacementTransform() const override;
    void ResetPlacement() override;
    void ToAnchorFrameRay(glm::vec3& origin, glm::vec3& direction) const override;
    glm::vec3 WorldToLocal(const glm::vec3& p) const override;
    glm::vec3 LocalToWorld(const glm::vec3& p) const override;
    glm::vec3 ToAnchorFrame(const glm::vec3& p) const override;
    float RoomLengthToLocal(float length) const override;
    float GetNormalisedScale() const override;
    void Rotate(const glm::mat4& rotation) override;
    bool SetPinned(bool pinned) override;

    // Local point to room (the corrected transform); what readers of two projects use
    // to place one in the other.
    glm::vec3 TransformPoint(const glm::vec3& p) const { return LocalToWorld(p); }
    bool IsPinned() const { return m_pinned; }
    // The dash length a bounding box would be drawn with, or a negative value when the
    // box is not drawn (too large, empty, or the transform is not a number).
    float BoundingBoxDashLength() const;

private:
    glm::mat4 GetAnchor() const;
    // Position, rotation and uniform scale from a matrix; shear and non-uniform scale
    // are averaged into the scale.
    void Decompose(const glm::mat4& m);

    glm::vec3 m_boxMin{-1.0f};
    glm::vec3 m_boxMax{1.0f};
    glm::vec3 m_correctionScale{1.0f};
    glm::vec3 m_position{0.0f};
    glm::mat4 m_rotation{1.0f};
    glm::vec3 m_scale{1.0f};
    glm::vec3 m_offset{0.0f};
    glm::mat4 m_parentMatrix{1.0f};
    bool m_pinned = false;
};
