#include "toolchain/tools/dvidslicetool/DVIDSliceToolLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/readers/dvid/DVIDGrabber.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

#include <cmath>
#include <string>

namespace
{
constexpr int32_t kTouchpad = 3;
constexpr int32_t kTrigger = 4;
constexpr float kHidePulseMilliseconds = 0.5f;
constexpr float kHintSize = 0.0012f;
const glm::ivec2 kHintPixels(200, 20);

glm::vec3 Column(const glm::mat3& m, int i)
{
    return glm::vec3(m[i]);
}
} // namespace

BaseProject* DVIDSliceToolLogic::BoundProject(const ToolchainHost* host)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(host);
    return services ? services->GetProject() : nullptr;
}

DVIDGrabber* DVIDSliceToolLogic::Grabber(const ToolchainHost* host)
{
    BaseProject* project = BoundProject(host);
    return project ? project->GetDVIDGrabber() : nullptr;
}

int DVIDSliceToolLogic::HandSetting(const char* name, const Qe::VR::IControllerPtr& controller)
{
    const std::string key =
        std::string(name) + (controller && controller->GetIsRight() ? "R" : "L");
    return ConfigManager::GetIntVariable(key.c_str());
}

bool DVIDSliceToolLogic::IsDisabled()
{
    DVIDGrabber* grabber = Grabber(m_tool->GetHost());
    return grabber && !grabber->IsConfigured();
}

bool DVIDSliceToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                       int32_t button)
{
    if (button == kTrigger)
    {
        m_isTriggerHeld = true;
        return true;
    }
    if (button == kTouchpad)
    {
        m_isPadPressed = true;
        m_padHoldTime = 0.0f;
        return true;
    }
    return false;
}

bool DVIDSliceToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                         int32_t button)
{
    BaseProject* project = BoundProject(m_tool->GetHost());
    DVIDGrabber* grabber = project ? project->GetDVIDGrabber() : nullptr;
    if (button == kTrigger)
    {
        m_isTriggerHeld = false;
        if (!grabber)
            return false;
        PlaceSliceAtController(*project, *grabber);
        return true;
    }
    if (button == kTouchpad)
    {
        m_isPadPressed = false;
        if (grabber)
            grabber->SetPinned(!grabber->IsPinned());
    }
    return false;
}

void DVIDSliceToolLogic::Update(float seconds)
{
    BaseProject* project = BoundProject(m_tool->GetHost());
    DVIDGrabber* grabber = project ? project->GetDVIDGrabber() : nullptr;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!grabber || !controller)
        return;
    if (m_isPadPressed && grabber->IsEnabled())
        m_padHoldTime += seconds;
    if (m_padHoldTime > k_hideSeconds && grabber->IsEnabled())
    {
        m_padHoldTime = 0.0f;
        controller->TriggerHaptic(kHidePulseMilliseconds, 0);
        grabber->SetEnabled(false);
    }
    if (!grabber->IsConfigured())
    {
        DrawHint();
        return;
    }
    ITransformation* placement = project->GetTransformation();
    if (!placement)
        return;
    // The tip in the bound project's coordinates, the space of the slice and its normal.
    const glm::vec3 tip = placement->WorldToLocal(GetTip(controller));
    if (!grabber->IsPinned())
    {
        const float along = glm::dot(tip - m_lastTip, grabber->GetSliceNormal());
        // A jump of the hand (or a first frame) far outside any slice is no step.
        if (std::isfinite(along) && std::fabs(along) < 1.0e6f)
            if (const int step = int(along); step != 0)
                grabber->SetSliceDepth(step);
    }
    m_lastTip = tip;
    if (m_isTriggerHeld)
        PlaceSliceAtController(*project, *grabber);
}

void DVIDSliceToolLogic::PlaceSliceAtController(BaseProject& project, DVIDGrabber& grabber)
{
    ITransformation* placement = project.GetTransformation();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!placement || !controller)
        return;
    Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    // The controller's axes in world space, then in the project's (rotation only).
    const glm::mat3 axes =
        glm::mat3(world.GetRotationMatrix()) * glm::mat3(controller->GetOrientation());
    const glm::mat3 toProject = glm::mat3(placement->GetInverseUnscaledTransform());
    const glm::vec3 u = glm::normalize(toProject * -Column(axes, 0));
    const glm::vec3 v = glm::normalize(toProject * -Column(axes, 2));
    const glm::vec3 n = glm::normalize(toProject * Column(axes, 1));
    // The tip as every back end places it, in the same project coordinates as the slice
    // size and the cut plane's distance.
    const glm::vec3 tip = placement->WorldToLocal(GetTip(controller));
    const int size = HandSetting("sliceSize", controller);
    const glm::vec3 origin = tip + u * (float(size) * 0.5f) + v * (float(size) * 0.5f);
    const float scale = placement->GetScale();
    const float distance =
        float(HandSetting("sliceDist", controller)) * 0.01f / (scale != 0.0f ? scale : 1.0f);
    const glm::vec3 point = origin + n * distance;
    const glm::vec3 planeNormal = -n;
    project.SetCutPlaneObject(glm::vec4(planeNormal, -glm::dot(planeNormal, point)), false);

    DVIDGrabber::SliceDescriptor request;
    for (int i = 0; i < 3; ++i)
    {
        request.center[i] = origin[i];
        request.normal[i] = n[i];
        request.columnAxis[i] = u[i];
        request.rowAxis[i] = v[i];
    }
    request.width = request.height = size;
    grabber.RequestSlice(request);
    grabber.SetPinned(true);
    grabber.SetEnabled(true);
}

void DVIDSliceToolLogic::DrawHint()
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!renderer || !controller)
        return;
    const Qe::TexturePtr texture =
        host->GetLabelTexture(k_hint, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f),
                              TextEngine::Instance().GetFontStyle("ScaleBar"), kHintPixels);
    if (!texture)
        return;
    const glm::vec3 up = glm::mat3(host->GetVRWorldTransform().GetRotationMatrix()) *
                         glm::vec3(controller->GetOrientation()[1]);
    renderer->SetBillboardTexture(texture, kHintPixels, kHintPixels / 2);
    renderer->AddVertex(GetTip(controller) + up * 0.01f, kHintSize, glm::ivec4(255));
    renderer->EmitBillboards();
}
