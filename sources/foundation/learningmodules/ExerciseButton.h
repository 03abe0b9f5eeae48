#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;
class InteractiveFixedSphere;
class Toolchain;

// An in-VR push button: a sphere in a named group of the object scene with a text label,
// acting when a hand that grabbed it lets it go. The owner keeps it for its whole life and
// clears the group when the button goes.
struct VE_API ExerciseButton
{
    std::shared_ptr<InteractiveFixedSphere> sphere;
    ExerciseButtonLabel label;

    explicit operator bool() const { return bool(sphere); }
};

// The scene operations that the exercises and the recording states share.
namespace ExerciseScene
{
// The button colours, normal and while a hand hovers over the sphere.
inline constexpr glm::vec4 k_cancelColour{0.235f, 0.235f, 0.235f, 0.275f};
inline constexpr glm::vec4 k_cancelHoverColour{1.0f, 0.0f, 0.0f, 0.275f};
inline constexpr glm::vec4 k_completeColour{0.5f, 0.5f, 0.235f, 0.5f};
inline constexpr glm::vec4 k_completeHoverColour{0.0f, 1.0f, 0.0f, 0.275f};
inline constexpr glm::vec4 k_promptColour{0.235f, 0.235f, 0.235f, 0.275f};

// The prompt on the heads-up display for 500 ms at (0, 0.1); callers repeat it every frame.
VE_API void ShowPrompt(ExerciseServices* services, const std::string& prompt);
// Opens the exercise's project unless it is the current one (an empty name opens nothing).
VE_API void EnsureExerciseProject(ExerciseServices* services, const std::string& projectName);
// Slot 0 and the transform tool for the primary hand, then for the secondary hand.
VE_API void SelectTransformTools(ExerciseServices* services, Toolchain* toolchain);
// A sphere of radius 0.05, enabled, whose release runs the action, added to the group.
VE_API ExerciseButton CreateButton(ExerciseServices* services, std::function<void()> action,
                                   const std::string& groupName, const std::string& labelText);
// Clears the button's group from the object scene; nothing without services or a button.
VE_API void RemoveButton(ExerciseServices* services, const ExerciseButton& button,
                         const std::string& groupName);
VE_API bool IsHovered(const ExerciseButton& button);
// The recorder buttons: the world's pose plus the offset, turning smoothly in VR.
VE_API void PlaceButtonInFront(ExerciseServices* services, ExerciseButton& button,
                               const glm::vec3& offset, float deltaSeconds);
VE_API void DrawButton(ExerciseServices* services, const ExerciseButton& button,
                       const glm::vec4& normalColour, const glm::vec4& hoverColour);
// Where a "Continue" button floats: 0.4 in front of the tracked position, moved by drop
// and ahead in the world's frame; the matrix's translation enters twice, as the buttons
// have always been placed.
VE_API glm::vec3 ContinueButtonPosition(const glm::vec3& tracked, const glm::mat4& world,
                                        float drop, float ahead);
// Places and draws a "Continue" button (scale 0.8, 0.9 while hovered).
VE_API void PlaceContinueButton(ExerciseServices* services, ExerciseButton& button, float drop,
                                float ahead, const glm::vec4& normalColour,
                                const glm::vec4& hoverColour);
// What the application draws for the exercises on the geometry renderer: the free targets
// of a label exercise as grey spheres (100, 100, 100, 100) of the radius, and a button's
// label as a billboard centred on the position.
VE_API void DrawTargets(GeometryRenderer& renderer, const std::vector<glm::vec3>& positions,
                        float radius);
VE_API void DrawLabelBillboard(GeometryRenderer& renderer, const glm::vec3& position,
                               float pointSize, const ExerciseButtonLabel& label);
} // namespace ExerciseScene
