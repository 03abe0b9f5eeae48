#include "toolchain/tools/raycastertool/RayCasterToolLogic.h"

#include "foundation/raycaster/RayCaster.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/Project.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
constexpr int kConnected = 2;
constexpr int kRecording = 3;
constexpr float kResetPulse = 2.0f;

float LargestExtent(const ITransformation& placement)
{
    glm::vec3 low(0.0f), high(0.0f);
    placement.GetBoundingBox(low, high);
    const glm::vec3 size = high - low;
    return std::max({size.x, size.y, size.z});
}
} // namespace

RayCasterToolLogic::~RayCasterToolLogic() = default;

VoxelProject* RayCasterToolLogic::CurrentProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

RayCaster* RayCasterToolLogic::Caster() const
{
    VoxelProject* project = CurrentProject();
    return project ? project->GetRayCaster() : nullptr;
}

int RayCasterToolLogic::ClientState() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    return client ? client->GetState() : 0;
}

float RayCasterToolLogic::QuantiseWidth(double f, double u)
{
    if (!(u > 0.0) || !std::isfinite(u) || !std::isfinite(f))
        return float(f);
    if (f < u)
        return float(u);
    // The width arrives in single precision: one that lies within its own rounding of a half
    // unit counts as that half, which rounds up (0.0145 with a unit of 0.001 is 0.015).
    const double n = f / u;
    const double slack = std::abs(n) * std::ldexp(1.0, -22);
    return float(std::floor(n + 0.5 + slack) * u);
}

void RayCasterToolLogic::SetBoxScale(float scale)
{
    VoxelProject* project = CurrentProject();
    if (!project)
        return;
    // One voxel along x, in units of the largest extent, which the width is counted in.
    const glm::dvec3 stack(project->GetStackSize());
    const double voxel = double(project->GetProjectFile().GetVoxelSize().x);
    const double largest = std::max({stack.x, stack.y, stack.z});
    if (!(largest > 0.0) || !(voxel > 0.0))
        return;
    m_boxWidth = QuantiseWidth(double(scale), voxel / largest);
    m_boxDepth = m_boxWidth;
}

void RayCasterToolLogic::ReadParameters(const pugi::xml_node&)
{
    // Textures need the GL context (a host without a window reads the parameters too).
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_increaseIcon = textures.GetTexture("Drone_SelfieStickUP.pvr", true);
        m_decreaseIcon = textures.GetTexture("Drone_SelfieStickDOWN.pvr", true);
        m_resetRayCasterIcon = textures.GetTexture("Cutplane_ResetCut.pvr", true);
        m_saveSiteIcon = textures.GetTexture("roiButton.pvr", true);
    }
    RadialMenuComponent* radial = m_tool->Find<RadialMenuComponent>();
    if (!radial)
        return;
    const auto stop = [this]
    {
        m_isIncreasingDistance = false;
        m_isDecreasingDistance = false;
    };
    radial->SetButtonIcon(RadialUp, m_increaseIcon);
    radial->SetButtonLabel(RadialUp, "Increase Max Distance");
    radial->SetButtonCallback(RadialUp, RadialMenuBase::Enter,
                              [this]
                              {
                                  m_isIncreasingDistance = true;
                                  m_isDecreasingDistance = false;
                              });
    radial->SetButtonIcon(RadialDown, m_decreaseIcon);
    radial->SetButtonLabel(RadialDown, "Decrease Max Distance");
    radial->SetButtonCallback(RadialDown, RadialMenuBase::Enter,
                              [this]
                              {
                                  m_isDecreasingDistance = true;
                                  m_isIncreasingDistance = false;
                              });
    for (RadialSlot slot : {RadialUp, RadialDown})
    {
        radial->SetButtonCallback(slot, RadialMenuBase::Leave, stop);
        radial->SetButtonCallback(slot, RadialMenuBase::Select, stop);
    }
    radial->SetButtonIcon(RadialLeft, m_resetRayCasterIcon);
    radial->SetButtonLabel(RadialLeft, "Reset Ray Caster");
    radial->SetButtonCallback(RadialLeft, RadialMenuBase::Select, [this] { ResetRayCaster(); });
    radial->SetButtonIcon(RadialRight, m_saveSiteIcon);
    radial->SetButtonLabel(RadialRight, "Save Active Site");
    radial->SetButtonCallback(RadialRight, RadialMenuBase::Select, [this] { SaveActiveSite(); });
}

void RayCasterToolLogic::PlaceBox(VoxelProject& project)
{
    ITransformation* placement = project.GetTransformation();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!placement || !controller)
        return;
    if (m_isIncreasingDistance)
        m_maxDistance += kDistanceStep;
    else if (m_isDecreasingDistance)
        m_maxDistance -= kDistanceStep;
    m_maxDistance = std::clamp(m_maxDistance, kDistanceStep, kMaxDistanceLimit);

    // The zoom relative to the default placement, whose scale is 1 / the largest extent.
    const float largest = LargestExtent(*placement);
    const float k = placement->GetScale() * (largest > 0.0f ? largest : 1.0f);
    const glm::mat4 box =
        glm::scale(glm::mat4(1.0f), glm::vec3(k * m_boxWidth, k * m_maxDistance, k * m_boxDepth)) *
        glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -1.0f, -1.0f));

    Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    const glm::mat4 inverse = placement->GetInverseTransform();
    const glm::vec4 origin =
        inverse * glm::vec4(world.TransformPoint(controller->GetPosition()), 1.0f);
    const glm::mat4 pose = world.GetRotationMatrix() * controller->GetOrientation();
    if (m_rayLockMode <= 0 || m_rayLockMode > 3)
    {
        m_pose = inverse * pose;
        m_isFlipped = false;
    }
    else
    {
        glm::mat4 r(1.0f);
        const glm::mat4 u = placement->GetUnscaledTransform();
        glm::vec4 reference(0.0f);
        if (m_rayLockMode == 1)
        {
            r[1] = glm::vec4(0, 0, 1, 0);
            r[2] = glm::vec4(0, -1, 0, 0);
            reference = -u[2];
        }
        else if (m_rayLockMode == 2)
        {
            r[0] = glm::vec4(0, 1, 0, 0);
            r[1] = glm::vec4(-1, 0, 0, 0);
            reference = u[0];
        }
        else
            reference = -u[1];
        const glm::vec4 down = pose * glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
        m_isFlipped = glm::dot(reference, down) < 0.0f;
        m_pose = r * inverse * placement->GetRotation();
    }
    m_pose[3] = glm::vec4(glm::vec3(origin), 1.0f);
    m_transform = m_isFlipped ? m_pose * glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, -1)) * box
                              : m_pose * box;
}

void RayCasterToolLogic::Update(float)
{
    VoxelProject* project = CurrentProject();
    RayCaster* caster = project ? project->GetRayCaster() : nullptr;
    if (!project)
        return;
    SetBoxScale(m_boxWidth);
    if (!caster || !m_tool->GetController() || caster->IsProfileValid())
        return;
    PlaceBox(*project);
    ToolchainHost* host = m_tool->GetHost();
    const bool capturing = host->IsCapturingKeyFrames() || host->IsCapturingPreview();
    if ((!capturing || host->GetNarrationState() == 2) && !caster->GetExportRequested())
        caster->DrawFrame(m_transform, host->GetUserGeometrySync());
}

bool RayCasterToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                         int32_t button)
{
    if (button != Qe::VR::IController::Trigger)
        return false;
    VoxelProject* project = CurrentProject();
    RayCaster* caster = project ? project->GetRayCaster() : nullptr;
    if (!caster || !m_tool->GetController() || caster->IsProfileValid())
        return false;
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    const int state = ClientState();
    if (client && (state == kConnected || state == kRecording))
    {
        client->UpdateIsRayCasterSaved(false);
        client->UpdateRayCasterTransform(m_transform);
    }
    if (state == kConnected)
    {
        // The ray caster acts on the shared states.
        if (client && caster->GetSkipPreview())
            client->UpdateIsRayCasterSaved(true);
    }
    else
    {
        caster->SetFrame(m_transform);
        caster->SetPendingSite(true);
        // The next draw of the volume gathers the site's intensity against distance.
        if (project->GetOctree())
            project->GetOctree()->SetGetIntenVsDis(true);
        caster->SetChangeFlags(true, true);
    }
    if (caster->GetSkipPreview())
    {
        m_savedBoxWidth = m_boxWidth;
        m_savedMaxDistance = m_maxDistance;
        m_savedBoxDepth = m_boxDepth;
    }
    return true;
}

void RayCasterToolLogic::SaveActiveSite()
{
    RayCaster* caster = Caster();
    if (!caster || !caster->GetPendingSite())
        return;
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    const int state = ClientState();
    if (client && (state == kConnected || state == kRecording))
        client->UpdateIsRayCasterSaved(true);
    if (state != kConnected)
    {
        // The site keeps the box of this moment.
        const glm::mat4 frame = m_transform;
        caster->StoreSiteResult();
        caster->AddSite(frame);
        caster->ResetProfile();
        caster->SetPendingSite(false);
        caster->SetChangeFlags(true, true);
    }
    m_savedBoxWidth = m_boxWidth;
    m_savedMaxDistance = m_maxDistance;
    m_savedBoxDepth = m_boxDepth;
}

void RayCasterToolLogic::ResetRayCaster()
{
    if (RayCaster* caster = Caster())
    {
        auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
        MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
        const int state = ClientState();
        if (client && (state == kConnected || state == kRecording))
            client->UpdateRayCasterTransform(glm::mat4(1.0f));
        if (state != kConnected)
        {
            caster->ResetProfile();
            caster->SetPendingSite(false);
            caster->SetChangeFlags(true, true);
        }
    }
    if (const Qe::VR::IControllerPtr& controller = m_tool->GetController())
        controller->TriggerHaptic(kResetPulse, 0);
    m_boxWidth = m_savedBoxWidth;
    m_maxDistance = m_savedMaxDistance;
    m_boxDepth = m_savedBoxDepth;
    m_isIncreasingDistance = false;
    m_isDecreasingDistance = false;
}
