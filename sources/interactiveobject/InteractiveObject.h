#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>

// An invisible, grabbable shape of the 3-D scene. Owners (annotation handles, the
// scale bar, panels, the virtual displays) keep a shared pointer, place the object
// each frame and register it in an ObjectScene, through which the VR tools find the
// object nearest a controller. The tools keep the flags: grabbing sets grabbed and
// moved, releasing clears grabbed; an owner that follows its object reads the model
// matrix while moved is set and clears moved once grabbed is clear. Main thread.
class VE_API InteractiveObject
{
public:
    using Callback = std::function<void()>;
    using HandCallback = std::function<void(bool primaryHand)>;

    virtual ~InteractiveObject() = default;

    virtual glm::mat4 GetModelMatrix() const = 0;
    // Rotation, position (and scale where the shape has one) from a full transform.
    virtual void SetFromMatrix(const glm::mat4& matrix) = 0;
    // Whether a point within tolerance grabs the object.
    virtual bool Contains(const glm::vec3& point, float tolerance) const = 0;
    // Two hands may scale and turn it.
    virtual bool IsScalable() const = 0;
    // One hand may move it.
    virtual bool IsMovable() const = 0;
    virtual void SetOnGrab(Callback callback) { onGrab = std::move(callback); }
    virtual void SetOnHoverBegin(HandCallback callback) { onHoverBegin = std::move(callback); }
    virtual void SetOnHoverEnd(HandCallback callback) { onHoverEnd = std::move(callback); }
    virtual void SetOnRelease(Callback callback) { onRelease = std::move(callback); }
    virtual void SetOnDeselect(Callback callback) { onDeselect = std::move(callback); }

    // Stores both (also when the check fails) and asserts that rotation[3][3] is 1.
    void SetTransform(const glm::vec3& position, const glm::mat4& rotation);

    const glm::vec3& GetPosition() const { return m_position; }
    void SetPosition(const glm::vec3& position) { m_position = position; }
    const glm::mat4& GetRotation() const { return m_rotation; }
    bool GetEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool GetGrabbed() const { return m_grabbed; }
    void SetGrabbed(bool grabbed) { m_grabbed = grabbed; }
    bool GetHoveredPrimary() const { return m_hoveredPrimary; }
    void SetHoveredPrimary(bool hovered) { m_hoveredPrimary = hovered; }
    bool GetHoveredSecondary() const { return m_hoveredSecondary; }
    void SetHoveredSecondary(bool hovered) { m_hoveredSecondary = hovered; }
    bool GetMoved() const { return m_moved; }
    void SetMoved(bool moved) { m_moved = moved; }
    bool GetHapticOnHover() const { return m_hapticOnHover; }
    void SetHapticOnHover(bool haptic) { m_hapticOnHover = haptic; }
    int32_t GetGrabPriority() const { return m_grabPriority; }
    void SetGrabPriority(int32_t priority) { m_grabPriority = priority; }

    glm::mat4 m_rotation{1.0f};

protected:
    glm::vec3 m_position{0.0f};
    bool m_enabled = true;
    bool m_grabbed = false;
    bool m_hoveredPrimary = false;
    bool m_hoveredSecondary = false;
    bool m_moved = false;
    bool m_hapticOnHover = true;
    int32_t m_grabPriority = 0;

public:
    // Empty callbacks are not called.
    Callback onGrab;
    Callback onRelease;
    Callback onDeselect;
    HandCallback onHoverBegin;
    HandCallback onHoverEnd;
};

using InteractiveObjectPtr = std::shared_ptr<InteractiveObject>;

// A box with one corner at the object's origin, extending over size along the
// object's local axes, scaled uniformly.
class VE_API InteractiveBox : public InteractiveObject
{
public:
    // translate(position) x rotation x diag(scale, scale, scale, 1).
    glm::mat4 GetModelMatrix() const override;
    // The scale is the mean length of the first three columns; the rotation takes
    // those columns divided by it.
    void SetFromMatrix(const glm::mat4& matrix) override;
    // Inside, or within tolerance + 0.05 of the surface (in unscaled local units).
    // The enabled flag is not looked at.
    bool Contains(const glm::vec3& point, float tolerance) const override;
    bool IsScalable() const override { return true; }
    bool IsMovable() const override { return true; }

    void SetSize(const glm::vec3& size) { m_size = size; }
    const glm::vec3& GetSize() const { return m_size; }
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }

private:
    glm::vec3 m_size{0.0f};
    float m_scale = 1.0f;
};

class VE_API InteractiveSphere : public InteractiveObject
{
public:
    // translate(position) x rotation.
    glm::mat4 GetModelMatrix() const override;
    void SetFromMatrix(const glm::mat4& matrix) override;
    // Enabled, and nearer to the centre than radius + tolerance.
    bool Contains(const glm::vec3& point, float tolerance) const override;
    bool IsScalable() const override { return false; }
    bool IsMovable() const override { return true; }

    void SetRadius(float radius) { m_radius = radius; }
    float GetRadius() const { return m_radius; }

private:
    float m_radius = 0.1f;
};

// A sphere that one hand cannot move.
class VE_API InteractiveFixedSphere : public InteractiveSphere
{
public:
    bool IsMovable() const override { return false; }
};
