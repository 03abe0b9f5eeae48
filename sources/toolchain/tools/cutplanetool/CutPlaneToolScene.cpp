#include "toolchain/tools/cutplanetool/CutPlaneToolScene.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/cutplanetool/CutPlaneGeometry.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

CutPlaneToolScene::CutPlaneToolScene(Tool* tool) : DefaultToolScene(tool)
{
    m_dial.SetInertia(true);
    m_dial.SetWrap(true);
}

CutPlaneToolScene::~CutPlaneToolScene() = default;

bool CutPlaneToolScene::SlabKeySet(const Qe::VR::IControllerPtr& device) const
{
    const bool right = device ? device->GetIsRight() : m_tool->IsPrimary();
    return ConfigManager::GetBoolVariable(right ? "useSlabClippingR" : "useSlabClippingL");
}

bool CutPlaneToolScene::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                      int32_t button)
{
    // Without a slab the pad belongs to the radial menu and the movement.
    if (!SlabKeySet(device))
        return false;
    if (button == Qe::VR::IController::Touchpad)
    {
        glm::vec2 position(0.0f);
        if (device && !device->GetAxes().empty())
            position = glm::vec2(device->GetAxes()[0].first, device->GetAxes()[0].second);
        m_dial.BeginTouch(position);
    }
    return true;
}

bool CutPlaneToolScene::OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                        int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
        m_dial.EndTouch();
    return SlabKeySet(device);
}

void CutPlaneToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_dial.SetStepCount(kDialSteps);
    m_dial.SetInertia(false);
    m_dial.SetVelocity(0.0f);
    m_currentStep = m_previousStep = m_dial.GetStepIndex();
    if (OpenGL::Get().IsLoaded())
        m_patchBuffer.Init(kPatchPixels, kPatchPixels, false, true, true, false);
}

void CutPlaneToolScene::Update(float seconds)
{
    m_dial.Update(m_tool->GetController(), seconds);
    m_previousStep = m_currentStep;
    m_currentStep = m_dial.GetStepIndex();
}

void CutPlaneToolScene::RenderPatch(const glm::vec3& centre, const glm::mat4& pose, float edge)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    const std::shared_ptr<DataSliceRenderer> slices =
        project ? project->GetDataSliceRenderer() : nullptr;
    if (!transformation || !octree || !slices || !OpenGL::Get().IsLoaded())
        return;
    const PatchFrame frame =
        PatchFrameOf(transformation->GetCorrectedTransform(), centre, pose, edge);
    for (const glm::vec3& corner : frame.corners)
        slices->AddVertex(corner, 0.0f, 0, 0, 0, 0);
    Qe::FBO* slice = octree->RenderSlice(glm::inverse(frame.slice), glm::mat4(1.0f), false);
    if (!slice || !m_patchBuffer.GetColorTexture())
        return;
    BlitPatch(*slice, m_patchBuffer);
    slices->SetTexture(m_patchBuffer.GetColorTexture());
    slices->CommitSlices();
}

void CutPlaneToolScene::BlitPatch(Qe::FBO& source, Qe::FBO& target)
{
    auto& gl = OpenGL::Get();
    GLint read = 0;
    GLint draw = 0;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    source.BindForRead();
    target.BindForDraw();
    gl.BlitFramebuffer(0, 0, kPatchPixels, kPatchPixels, 0, 0, kPatchPixels, kPatchPixels,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
}
