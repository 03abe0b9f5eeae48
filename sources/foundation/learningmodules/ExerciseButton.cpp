#include "foundation/learningmodules/ExerciseButton.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"

#include <algorithm>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ExerciseScene
{
void ShowPrompt(ExerciseServices* services, const std::string& prompt)
{
    if (services)
        services->ShowHudText(prompt, 500, glm::vec2(0.0f, 0.1f));
}

void EnsureExerciseProject(ExerciseServices* services, const std::string& projectName)
{
    if (!services || projectName.empty())
        return;
    if (services->HasCurrentProject() && services->GetCurrentProjectName() == projectName)
        return;
    services->OpenExerciseProject(projectName);
}

void SelectTransformTools(ExerciseServices* services, Toolchain* toolchain)
{
    if (!services)
        return;
    services->SetHandToolSlot(toolchain, true, 0);
    services->SetTool(true, "transformTool");
    services->SetHandToolSlot(toolchain, false, 0);
    services->SetTool(false, "transformTool");
}

ExerciseButton CreateButton(ExerciseServices* services, std::function<void()> action,
                            const std::string& groupName, const std::string& labelText)
{
    ExerciseButton button;
    button.sphere = std::make_shared<InteractiveFixedSphere>();
    button.sphere->SetRadius(0.05f);
    button.sphere->SetEnabled(true);
    button.sphere->SetOnRelease(std::move(action));
    if (!services)
        return button;
    if (ObjectScene* scene = services->GetObjectScene())
        scene->AddObject(button.sphere, groupName);
    button.label = services->CreateButtonLabel(labelText);
    return button;
}

void RemoveButton(ExerciseServices* services, const ExerciseButton& button,
                  const std::string& groupName)
{
    if (services && button)
        if (ObjectScene* scene = services->GetObjectScene())
            scene->ClearGroup(groupName);
}

bool IsHovered(const ExerciseButton& button)
{
    return button.sphere &&
           (button.sphere->GetHoveredPrimary() || button.sphere->GetHoveredSecondary());
}

void PlaceButtonInFront(ExerciseServices* services, ExerciseButton& button, const glm::vec3& offset,
                        float deltaSeconds)
{
    if (!services || !button.sphere)
        return;
    const glm::vec3 tracked = services->GetTrackedWorldPosition();
    glm::mat4 world = services->GetWorldMatrix();
    const glm::mat4& current = button.sphere->GetRotation();
    if (current != glm::mat4(1.0f) && services->ShouldUseVirtualDisplay())
    {
        glm::quat from = glm::quat_cast(glm::mat3(current));
        const float length = glm::length(from);
        from = length > 0.0f ? from / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        const glm::quat to = glm::normalize(glm::quat_cast(glm::mat3(world)));
        const float t = std::clamp(5.0f * deltaSeconds, 0.0f, 1.0f);
        world = glm::mat4_cast(glm::slerp(from, to, t));
    }
    // The rotation must keep [3][3] at 1 and carry no translation.
    const glm::mat4 rotation{glm::mat3(world)};
    button.sphere->SetTransform(tracked + glm::vec3(world * glm::vec4(offset, 1.0f)), rotation);
}

void DrawButton(ExerciseServices* services, const ExerciseButton& button,
                const glm::vec4& normalColour, const glm::vec4& hoverColour)
{
    if (!services || !button.sphere)
        return;
    services->DrawSphereInstance(button.sphere->GetModelMatrix(),
                                 IsHovered(button) ? hoverColour : normalColour);
    services->DrawBillboard(button.sphere->GetPosition(), 0.0006f, button.label);
}

glm::vec3 ContinueButtonPosition(const glm::vec3& tracked, const glm::mat4& world, float drop,
                                 float ahead)
{
    const glm::vec4 third = world[2];
    const float length = glm::length(third);
    const glm::vec3 forward = length > 0.0f ? glm::vec3(third / length) : glm::vec3(0.0f);
    return tracked - 0.4f * forward + glm::vec3(world * glm::vec4(0.0f, -drop, -ahead, 1.0f)) +
           glm::vec3(world[3]);
}

void PlaceContinueButton(ExerciseServices* services, ExerciseButton& button, float drop,
                         float ahead, const glm::vec4& normalColour, const glm::vec4& hoverColour)
{
    if (!services || !button.sphere)
        return;
    const glm::vec3 position = ContinueButtonPosition(services->GetTrackedWorldPosition(),
                                                      services->GetWorldMatrix(), drop, ahead);
    button.sphere->SetTransform(position, glm::mat4(1.0f));
    const bool hovered = IsHovered(button);
    const glm::mat4 model =
        glm::scale(glm::translate(glm::mat4(1.0f), position), glm::vec3(hovered ? 0.9f : 0.8f));
    services->DrawSphereInstance(model, hovered ? hoverColour : normalColour);
    services->DrawBillboard(position, 0.0005f, button.label);
}
void DrawTargets(GeometryRenderer& renderer, const std::vector<glm::vec3>& positions, float radius)
{
    if (positions.empty())
        return;
    for (const glm::vec3& position : positions)
        renderer.AddVertex(position, radius, glm::ivec4(100));
    renderer.EmitSWCSpheres();
}

void DrawLabelBillboard(GeometryRenderer& renderer, const glm::vec3& position, float pointSize,
                        const ExerciseButtonLabel& label)
{
    if (!label.texture)
        return;
    renderer.AddVertex(position, pointSize, glm::ivec4(255));
    renderer.SetBillboardTexture(label.texture, label.size, label.size / 2);
    renderer.EmitBillboards();
}
} // namespace ExerciseScene
