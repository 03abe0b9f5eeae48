#pragma once
#include "common/VeApi.h"
#include "interactiveobject/InteractiveObject.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>

// A sphere handle that also knows where it sits in the space of what it is attached to
// (a project's own coordinates). The grabbing tools move it through its world transform;
// after every such move the owner's callback brings the second transform up to date, and
// the owner draws from the second transform, so that the handle stays attached when the
// project moves. Measurement labels and ray-caster sites are such handles.
//
//   auto label = std::make_shared<InteractivePointDualTransformation>(3);
//   label->SetTransformCallback([&] { label->m_secondPosition = ToProject(label->GetPosition());
//   });
class VE_API InteractivePointDualTransformation : public InteractiveSphere
{
public:
    explicit InteractivePointDualTransformation(int32_t index) : index(index) {}

    // The sphere's move, then the callback; an empty callback raises
    // std::bad_function_call after the move is stored (every owner sets one at once).
    void SetFromMatrix(const glm::mat4& matrix) override;
    // Stores both (also when the check fails) and asserts that rotation[3][3] is 1.
    void SetSecondTransform(const glm::vec3& position, const glm::mat4& rotationMatrix);
    void SetTransformCallback(std::function<void()> callback)
    {
        m_transformCallback = std::move(callback);
    }

    std::function<void()> m_transformCallback;
    glm::mat4 m_secondRotation{1.0f};
    glm::vec3 m_secondPosition{0.0f};
    // The owner's number for the handle (the 1-based number of a measurement).
    int32_t index;
};
