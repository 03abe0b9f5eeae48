#include "projects/voxelproject/VoxelProject.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "logging/Print.h"
#include "projects/ProjectServices.h"
#include "projects/roimanager/ROIManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderUniforms.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRModeServices.h"

#include <algorithm>
#include <glm/glm.hpp>

namespace
{
// A new extraction waits until the manager's earlier extraction and mesh jobs are over.
bool MeshManagerIsFree(const MeshManager& meshes)
{
    if (!meshes.HasPendingTasks())
        return true;
    Print(LogLevel::Info, "%s", "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]");
    return false;
}

// The extraction covers the region of interest, or the whole volume when none is shown.
void CopyRegion(MeshManager& meshes, const ROIManager* roi)
{
    if (!roi)
        return;
    const auto box = roi->GetNormalizedRoiForMarchingCubes();
    meshes.SetRegion(box.first, box.second);
}

// Makes the program current (only when it is not) and sets the uniforms it has; the
// ones it lacks are skipped.
class MaskUniforms
{
public:
    explicit MaskUniforms(Qe::Shader& program) : m_program(program)
    {
        GLint current = 0;
        OpenGL::Get().GetIntegerv(GL_CURRENT_PROGRAM, &current);
        if (current != program.GetProgramId())
            program.Use();
    }
    void Int(const char* name, int value) const { ShaderUniforms::SetInt(m_program, name, value); }
    void Float(const char* name, float value) const
    {
        ShaderUniforms::SetFloat(m_program, name, value);
    }
    void Vec2(const char* name, const glm::vec2& value) const
    {
        ShaderUniforms::SetVec2(m_program, name, value);
    }

private:
    Qe::Shader& m_program;
};

// The inputs every extraction sets alike.
void SetCommonMaskInputs(const MaskUniforms& set, bool useColorMap, const glm::vec2& threshold)
{
    set.Int("u_overlapMask", 0);
    set.Int("u_useColorMap", useColorMap ? 1 : 0);
    set.Vec2("u_nativeThreshold", threshold);
    set.Int("u_cullPaint", 0);
}

// (max(low, range.x), min(range.y, high)), collapsed to (high, high) when it is empty.
glm::vec2 Narrow(const glm::vec2& range, float low, float high)
{
    glm::vec2 result(std::max(low, range.x), std::min(range.y, high));
    if (result.x >= result.y)
        result.x = result.y;
    return result;
}

// The displayed-intensity inputs of the render; a slider the render lacks leaves the
// neutral value (contrast and intensity 1, full threshold and window).
void SetColorMapInputs(const MaskUniforms& set, RenderSchemes::Render& render, int channel,
                       int channelCount)
{
    const auto floatValue = [&](const char* name, float fallback)
    {
        RenderSchemes::Render::FloatSlider* slider = render.FindFloatSlider(name);
        return slider ? slider->GetNativeValue() : fallback;
    };
    const auto vec2Value = [&](const char* name)
    {
        RenderSchemes::Render::Vec2Slider* slider = render.FindVec2Slider(name);
        return slider ? slider->GetNativeValue() : glm::vec2(0.0f, 1.0f);
    };
    const auto vec4Component = [&](const char* name, float fallback)
    {
        RenderSchemes::Render::Vec4Slider* slider = render.FindVec4Slider(name);
        return slider ? slider->GetNativeValue()[channel] : fallback;
    };
    float contrast = floatValue("Contrast", 1.0f);
    float intensity = floatValue("Brightness", 1.0f);
    glm::vec2 threshold = vec2Value("Threshold");
    glm::vec2 window = vec2Value("Window");
    if (channelCount > 1)
    {
        contrast *= vec4Component("Contrast", 1.0f);
        if (channel == 3)
        {
            intensity *= floatValue("Brightness  Ch. 4", 1.0f);
        }
        else if (RenderSchemes::Render::Vec3Slider* slider = render.FindVec3Slider("Brightness"))
        {
            intensity *= slider->GetNativeValue()[channel];
        }
        threshold = Narrow(threshold, vec4Component("RGBA Threshold Low", 0.0f),
                           vec4Component("RGBA Threshold High", 1.0f));
        window = Narrow(window, vec4Component("RGBA Window Low", 0.0f),
                        vec4Component("RGBA Window High", 1.0f));
    }
    set.Float("u_contrast", contrast);
    set.Float("u_intensity", intensity);
    set.Vec2("u_threshold", threshold);
    set.Vec2("u_window", window);
}
} // namespace

void VoxelProject::CreateMesh()
{
    if (!GetIsCurrent() || !m_meshManager || !MeshManagerIsFree(*m_meshManager))
        return;
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    Qe::Shader* program = m_dvr ? m_dvr->GetMaskProgram() : nullptr;
    if (!render || !program)
        return;
    const bool useColorMap = render->IsOptionEnabled("COLORMAP");
    const int channelCount = GetChannelCount();
    const int channel = std::clamp(m_meshManager->GetChannel(), 0, 3);
    CopyRegion(*m_meshManager, m_roiManager.get());
    const glm::vec2 threshold = glm::clamp(render->GetNativeThreshold(channel, channelCount > 1),
                                           glm::vec2(0.0f), glm::vec2(1.0f));
    const MaskUniforms set(*program);
    SetCommonMaskInputs(set, useColorMap, threshold);
    if (useColorMap)
        SetColorMapInputs(set, *render, channel, channelCount);
    m_meshManager->CreateMeshes(m_meshSet, m_project, program, m_octree->GetMaskedTags(),
                                GetCurrentFrameId(), false);
}

void VoxelProject::StartMeshByIntensity()
{
    if (!GetIsCurrent() || !m_meshManager || !MeshManagerIsFree(*m_meshManager))
        return;
    if (!m_octree->GetIsIntensityListReady())
    {
        // The driver measures the drawn view and calls back here when the list is ready.
        m_octree->SetCreateHistogram(true, 3, false);
        return;
    }
    m_meshManager->SetIntensityMeshRequested(false);
    std::vector<uint16_t> intensities = m_octree->GetIntensityList();
    // The mask pass hands back 16-bit values: 8-bit intensities are compared on that scale.
    if (m_project.GetDataType() == ProjectIO::UINT8)
        for (uint16_t& value : intensities)
            value = uint16_t(value << 8);
    m_octree->SetIsIntensityListReady(false);
    CopyRegion(*m_meshManager, m_roiManager.get());
    Qe::Shader* program = m_dvr ? m_dvr->GetMaskProgram() : nullptr;
    if (!program)
        return;
    SetCommonMaskInputs(MaskUniforms(*program), false, glm::vec2(0.0f, 1.0f));
    m_meshManager->CreateMeshes(m_meshSet, m_project, program, intensities, GetCurrentFrameId(),
                                false);
}

void VoxelProject::CreateMeshCallBack()
{
    ConfigManager::SetBoolVariable("positiveMask", false);
    VRModeServices* selector = GetCore() ? GetCore()->GetVRSelector() : nullptr;
    if (!selector || !selector->ShouldUseVirtualDisplay())
        CreateMesh();
}
