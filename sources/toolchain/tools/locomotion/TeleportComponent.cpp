#include "toolchain/tools/locomotion/TeleportComponent.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/locomotion/LocomotionServices.h"
#include "vrroom/RoomManager.h"

#include <cmath>

namespace
{
constexpr int32_t kOculusRuntimeState = 2;
const glm::vec3 kResetTarget(-100.0f);
constexpr float kToDegrees = 57.29578f;

bool FinitePoint(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool FiniteMatrix(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        if (!FinitePoint(glm::vec3(m[c])) || !std::isfinite(m[c][3]))
            return false;
    return true;
}

glm::ivec3 Bytes(const glm::vec4& colour)
{
    return glm::ivec3(glm::vec3(colour) * 255.0f);
}

void Line(GeometryRenderer& renderer, const glm::vec3& a, const glm::vec3& b, float width,
          const glm::ivec4& colour)
{
    renderer.AddVertex(a, width, colour);
    renderer.AddVertex(b, width, colour);
    renderer.EmitLines();
}
} // namespace

LocomotionServices* TeleportComponent::Services() const
{
    return ToolServicesOf<LocomotionServices>(m_tool->GetHost());
}

bool TeleportComponent::MirrorMode() const
{
    return m_tool->GetHost()->IsMirrorModeEnabled();
}

void TeleportComponent::ReadParameters(const pugi::xml_node&)
{
    m_isAiming = m_isTargetValid = m_isPending = m_isOnChair = false;
    m_heldMs = 0;
}

void TeleportComponent::Press()
{
    // In mirror mode the aim is allowed: it lands on chairs only.
    if (ConfigManager::GetBoolVariable("demoMode"))
        return;
    m_isPending = false;
    if (m_isAiming)
        return;
    m_isAiming = true;
    m_isTargetValid = false;
    m_lastHapticTarget = kResetTarget;
    m_heldMs = 0;
    ToolchainHost* host = m_tool->GetHost();
    if (host->IsTutorialRunning())
        host->OnTutorialEvent("TeleportPress");
}

void TeleportComponent::Unpress()
{
    if (ConfigManager::GetBoolVariable("demoMode"))
    {
        m_isAiming = m_isTargetValid = m_isOnChair = false;
        return;
    }
    const int32_t held = m_heldMs;
    m_heldMs = 0;
    if (held > kMinimumHoldMs)
        m_isPending = true;
    else
        m_isAiming = m_isTargetValid = m_isPending = false;
    ToolchainHost* host = m_tool->GetHost();
    if (host->IsTutorialRunning())
        host->OnTutorialEvent("TeleportUnpress");
}

void TeleportComponent::Cancel()
{
    m_heldMs = 0;
    m_isAiming = m_isTargetValid = m_isPending = false;
}

void TeleportComponent::Teleport()
{
    ToolchainHost* host = m_tool->GetHost();
    Qe::VRWorldTransform& world = host->GetVRWorldTransform();
    const glm::vec3 head = world.GetTrackedWorldPosition();
    const glm::vec3 d = m_target - head;
    if (!FinitePoint(d))
        return;
    LocomotionServices* services = Services();
    RoomManager* room = services ? services->GetRoom() : nullptr;
    float height = 0.0f;
    if (m_isOnChair)
    {
        if (room)
        {
            room->SetSelectedChairTransform(m_chairTransform);
            BaseProject* project = services->GetProject();
            if (project && MirrorMode())
            {
                room->MoveTransformToFrontOfChair(project->GetTransformation());
                if (VoxelProject* attached = services->GetAttachedProject())
                    room->MoveTransformToFrontOfChair(attached->GetTransformation());
            }
        }
        if (const Qe::VR::IControllerPtr& controller = m_tool->GetController())
            controller->TriggerHaptic(1.0f, 0);
        height = d.z + kSeatedEyeHeight;
    }
    else if (services && services->GetVRSelectorState() == kOculusRuntimeState)
        height = m_target.z;
    world.AnimateTo(world.GetTranslation() + glm::vec3(d.x, d.y, height));
}

void TeleportComponent::Update(float seconds)
{
    if (std::isfinite(seconds) && seconds > 0.0f)
        m_heldMs += int32_t(seconds * 1000.0f);
    if (m_isPending && m_heldMs > kMinimumHoldMs)
    {
        if (m_isAiming && m_isTargetValid)
            Teleport();
        m_isAiming = m_isTargetValid = m_isPending = false;
    }
    if (m_isAiming)
        Aim(seconds);
}

void TeleportComponent::Aim(float seconds)
{
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    // Without a controller there is no path to draw, no marker and no haptics.
    if (!controller || !renderer)
        return;
    const Qe::VRWorldTransform& world = host->GetVRWorldTransform();
    const glm::vec3 start = world.TransformPoint(controller->GetPosition());
    const glm::mat4 m =
        world.GetRotationMatrix() * glm::mat4(glm::mat3(controller->GetOrientation()));
    const glm::vec3 direction = -glm::vec3(m[2]);
    if (!FinitePoint(start) || !FinitePoint(direction))
        return;
    m_arc.Set(start, direction);
    m_arc.Draw(*renderer, seconds);
    m_target = m_arc.m_landing;

    LocomotionServices* services = Services();
    RoomManager* room = services ? services->GetRoom() : nullptr;
    m_isOnChair = false;
    if (room && room->GetTableMode())
        for (const glm::mat4& chair : room->GetChairTransforms())
        {
            if (!FiniteMatrix(chair))
                continue;
            const glm::vec3 position(chair[3]);
            if (glm::distance(position, m_target) < kChairSnap)
            {
                m_target = position;
                m_chairTransform = chair;
                m_isOnChair = true;
                room->SetHighlightedChair(true, chair);
                break;
            }
        }

    if (glm::distance(m_target, m_lastHapticTarget) > kHapticStep)
    {
        m_lastHapticTarget = m_target;
        controller->TriggerHaptic(0.5f, 0);
    }

    const glm::ivec3 accent = Bytes(host->GetColorVariable("Accent"));
    const glm::ivec3 good = ConfigManager::GetBoolVariable("useColorBlindMode")
                                ? accent
                                : Bytes(host->GetColorVariable("GreenTeleport"));
    const glm::vec3 min = room ? room->GetMinWalkingArea() : glm::vec3(0.0f);
    const glm::vec3 max = room ? room->GetMaxWalkingArea() : glm::vec3(0.0f);
    const bool outside = !room || m_target.x < min.x || m_target.y < min.y || m_target.x > max.x ||
                         m_target.y > max.y;
    glm::ivec3 colour;
    if (outside || (MirrorMode() && !m_isOnChair))
    {
        colour = glm::ivec3(kInvalid[0], kInvalid[1], kInvalid[2]);
        m_isTargetValid = false;
    }
    else
    {
        m_isTargetValid = true;
        colour = m_isOnChair ? good : accent;
    }
    const float a = std::acos(glm::clamp(glm::normalize(direction).z, -1.0f, 1.0f)) * kToDegrees;
    if (a < 90.0f)
    {
        const float k = std::min(1.0f, 1.0f - (a - 20.0f) * 0.014285714f);
        colour = glm::ivec3(int(float(colour.r) - float(colour.r) * k),
                            int(float(colour.g) + (50.0f - float(colour.g)) * k),
                            int(float(colour.b) - float(colour.b) * k));
    }
    m_arc.m_color = colour;

    const glm::ivec4 cross(colour, 200);
    renderer->AddVertex(m_target + glm::vec3(0.2f, 0.2f, 0.05f), 0.05f, cross);
    renderer->AddVertex(m_target + glm::vec3(-0.2f, -0.2f, 0.05f), 0.05f, cross);
    renderer->EmitCylinders();
    renderer->AddVertex(m_target + glm::vec3(0.2f, -0.2f, 0.05f), 0.05f, cross);
    renderer->AddVertex(m_target + glm::vec3(-0.2f, 0.2f, 0.05f), 0.05f, cross);
    renderer->EmitCylinders();

    if (!room)
        return;
    const glm::ivec4 outline(accent, 255);
    const float middle = (min.z + max.z) * 0.5f;
    const glm::vec3 corners[5] = {{max.x, max.y, max.z + 0.01f},
                                  {max.x, min.y, middle + 0.01f},
                                  {min.x, min.y, min.z + 0.01f},
                                  {min.x, max.y, middle + 0.01f},
                                  {max.x, max.y, max.z + 0.01f}};
    for (const glm::vec3& corner : corners)
        renderer->AddVertex(corner, 0.005f, outline);
    renderer->EmitLines();
    if (!FinitePoint(min) || !FinitePoint(max) || (max.x - min.x) * (max.y - min.y) > 1e4f)
        return;
    for (float x = min.x + 0.2f; x < max.x; x += 0.4f)
        for (float y = min.y + 0.2f; y < max.y; y += 0.4f)
        {
            Line(*renderer, {x + 0.015f, y, 0.01f}, {x - 0.015f, y, 0.01f}, 0.003f, outline);
            Line(*renderer, {x, y + 0.015f, 0.01f}, {x, y - 0.015f, 0.01f}, 0.003f, outline);
        }
}
