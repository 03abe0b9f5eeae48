#pragma once
#include "common/VeApi.h"
#include "interactiveobject/InteractiveObject.h"

#include <functional>
#include <glm/glm.hpp>

// A box handle with a second transform in its owner's space (position, rotation and a
// uniform scale), which the owner's callback renews after every full-transform change.
// The 3-D scale bar is one: two hands scale it, the callback snaps its length.
class VE_API InteractiveCuboidDualTransformation : public InteractiveBox
{
public:
    // The box's move (scale from the mean column length), then the callback when set.
    void SetFromMatrix(const glm::mat4& matrix) override;
    void SetTransformCallback(std::function<void()> callback)
    {
        m_transformCallback = std::move(callback);
    }
    // translate(second position) x second rotation x scale(second scale): the model
    // matrix in the owner's space.
    glm::mat4 GetSecondModelMatrix() const;
    // Asserts that the second rotation's [3][3] is 1 (owners write the fields directly).
    void CheckSecondRotation() const;

    std::function<void()> m_transformCallback;
    glm::mat4 m_secondRotation{1.0f};
    glm::vec3 m_secondPosition{0.0f};
    // Meaningful once the owner's callback has written it.
    float m_secondScale = 1.0f;
};
