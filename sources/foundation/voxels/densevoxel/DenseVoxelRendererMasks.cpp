#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/maskproofing/MaskProofLogger.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderUniforms.h"

#include <cstring>
#include <glm/glm.hpp>

using namespace ShaderUniforms;

namespace
{
constexpr int kMaskUnit = 6;
constexpr int kMaskColorUnit = 7;
constexpr GLuint kProbeBinding = 5;
constexpr size_t kProbeCounters = 65536;
// Half the diagonal of a unit square: the brush box covers a cube brush turned any way.
constexpr float kBrushBoxScale = 1.4142135f;

void SetNearest3D()
{
    auto& gl = OpenGL::Get();
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

glm::ivec3 WorkGroups(const glm::ivec3& voxels)
{
    return (glm::max(voxels, glm::ivec3(0)) + 3) / 4;
}
} // namespace

void DenseVoxelRenderer::SetBrush(const glm::vec3& position, float radius, bool erase,
                                  int brushType)
{
    m_maskEditPending = true;
    m_brushPosition = position;
    m_brushRadius = radius;
    m_erase = erase;
    m_cubeRotation[3][3] = float(brushType);
}

void DenseVoxelRenderer::RequestClearMaskID(uint16_t id)
{
    m_maskEditPending = true;
    m_maskIDToClear = id;
}

void DenseVoxelRenderer::RequestProbe(const glm::vec3& position, float radius, int kind)
{
    m_probeRequested = true;
    m_probeMerge = kind == 1;
    m_probeDelete = kind == 2;
    if (kind == 1)
        m_pairedMaskID = 0;
    m_brushPosition = position;
    m_brushRadius = radius;
}

void DenseVoxelRenderer::SetIdPairMode(bool on)
{
    m_idPairMode = on;
    if (!on)
        m_maskIDToClear = 0;
}

void DenseVoxelRenderer::SetMaskVolumeSize(const glm::ivec3& size)
{
    m_maskVolumeSize = (glm::max(size, glm::ivec3(0)) + 3) / 4 * 4;
}

void DenseVoxelRenderer::UploadMaskVolume(bool keep)
{
    if (!keep || !m_maskVolume || m_maskVolume->GetSize() != m_maskVolumeSize)
        m_maskVolume =
            std::make_shared<Raster>(Raster::ConstructEmpty(Raster::R16, m_maskVolumeSize));
    if (!m_maskTexture.texture)
        m_maskTexture.InitEmpty();
    m_maskTexture.Upload(*m_maskVolume);
    m_maskTexture.Bind(kMaskUnit);
    SetNearest3D();
    m_maskTexture.Unbind();
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
}

std::vector<uint16_t> DenseVoxelRenderer::ReadMaskVolume()
{
    return m_maskTexture.ReadUInt16();
}

void DenseVoxelRenderer::SetMaskColor(uint16_t id, const glm::ivec4& rgba)
{
    if (!m_maskColorMap)
        return;
    auto& gl = OpenGL::Get();
    const uint8_t texel[4] = {uint8_t(rgba.r), uint8_t(rgba.g), uint8_t(rgba.b), uint8_t(rgba.a)};
    m_maskColorMap->Bind(kMaskColorUnit);
    GLint alignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, id & 0xFF, (id >> 8) & 0xFF, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     texel);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    m_maskColorMap->Unbind();
    gl.ActiveTexture(GL_TEXTURE0);
}

bool DenseVoxelRenderer::IsOutsideEdit(const AxisBox& blockBox) const
{
    if (m_idEditLatched)
        return true;
    if (m_idPairMode)
        return false;
    const glm::vec3 reach(m_brushRadius * kBrushBoxScale);
    const glm::vec3 brushMin = m_brushPosition - reach, brushMax = m_brushPosition + reach;
    for (int a = 0; a < 3; ++a)
        if (blockBox.max[a] <= brushMin[a] || blockBox.min[a] >= brushMax[a])
            return true;
    return false;
}

void DenseVoxelRenderer::SetEditUniforms(Qe::Shader& program, const AxisBox& blockBox,
                                         const AxisBox& volumeBox, const AxisBox& roiBox,
                                         bool brushOnly)
{
    SetUInt(program, "u_sampleMode", 0u);
    const glm::vec3 e = volumeBox.max - volumeBox.min;
    SetVec3(program, "u_bbMin", (blockBox.min - volumeBox.min) / e);
    SetVec3(program, "u_bbMax", (blockBox.max - volumeBox.min) / e);
    SetVec3(program, "u_roibbMin", (glm::floor(roiBox.min) - volumeBox.min) / e);
    SetVec3(program, "u_roibbMax", (roiBox.max - volumeBox.min) / e);
    if (!brushOnly && m_maskIDToClear != 0)
    {
        SetInt(program, "u_clear", 1);
        SetUInt(program, "u_maskID", m_maskIDToClear);
        return;
    }
    SetVec3(program, "u_position", m_brushPosition);
    SetVec3(program, "u_scale", 1.0f / m_volumeExtent);
    SetFloat(program, "u_radius", m_brushRadius);
    SetInt(program, "u_erase", m_erase ? 1 : 0);
    SetInt(program, "u_clear", 0);
    SetInt(program, "u_voxels", 0);
    SetUInt(program, "u_maskID", m_maskID);
    SetMat4(program, "u_roiTransform", m_roiTransform);
    SetMat4(program, "u_iCubeRotation", m_cubeRotation);
    SetFloat(program, "u_flatStrokeScale", m_flatStroke ? m_voxelSize.z : 0.0f);
    SetInt(program, "u_planeSize", m_cutPlaneCount);
    if (const int l = program.GetUniform("u_planeList[0]").location; l != -1)
        OpenGL::Get().Uniform4fv(l, k_maxCutPlanes, &m_cutPlanes[0][0]);
}

uint16_t DenseVoxelRenderer::RunProbe(Qe::Shader& program)
{
    auto& gl = OpenGL::Get();
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    std::vector<uint32_t> counters(kProbeCounters, 0u);
    gl.BufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(counters.size() * 4), counters.data(),
                  GL_DYNAMIC_READ);
    gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, kProbeBinding, buffer);
    SetInt(program, "u_probe", 1);
    const glm::ivec3 groups = WorkGroups(m_maskVolumeSize);
    gl.DispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
    gl.MemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl.GetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(counters.size() * 4),
                        counters.data());
    gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, kProbeBinding, 0);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    gl.DeleteBuffers(1, &buffer);
    uint16_t winner = 0;
    uint32_t most = 0;
    for (size_t id = 1; id < counters.size(); ++id)
        if (counters[id] > most)
        {
            most = counters[id];
            winner = uint16_t(id);
        }
    return winner;
}

bool DenseVoxelRenderer::DispatchMaskEdit(const AxisBox& blockBox, const AxisBox& volumeBox,
                                          const AxisBox& roiBox)
{
    Qe::Shader* program = m_maskOctreeProgram;
    if (!program || !program->IsValid())
        return false;
    program->Use();
    SetEditUniforms(*program, blockBox, volumeBox, roiBox, false);
    if (m_idPairMode)
        SetUVec2(*program, "u_idPair", m_probedMaskID, m_pairedMaskID);
    else
        SetUVec2(*program, "u_idPair", 0u, 0u);
    if (!m_probeRequested)
    {
        SetInt(*program, "u_probe", 0);
        const glm::ivec3 groups = WorkGroups(m_maskVolumeSize);
        auto& gl = OpenGL::Get();
        gl.DispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
        gl.MemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        return false;
    }
    const uint16_t found = RunProbe(*program);
    if (m_probeMerge)
    {
        if (m_probedMaskID == 0 || m_pairedMaskID != 0)
        {
            m_probeMerge = false;
        }
        else
        {
            m_pairedMaskID = found;
            if (found == 0 || found == m_probedMaskID)
            {
                m_probeMerge = false;
            }
            else
            {
                if (m_maskProofLogger)
                    m_maskProofLogger->LogMerge(found, m_probedMaskID);
                m_idEditLatched = true;
            }
        }
    }
    else if (m_probeDelete)
    {
        m_probeDelete = false;
        if (found != 0)
        {
            if (m_maskProofLogger)
                m_maskProofLogger->LogDelete(found);
            m_maskEditPending = true;
            m_maskIDToClear = found;
            m_idEditLatched = true;
        }
    }
    else
    {
        m_probedMaskID = found;
    }
    m_probeRequested = false;
    return true;
}

void DenseVoxelRenderer::ProbeMaskVolume(const AxisBox& blockBox, const AxisBox& volumeBox,
                                         const AxisBox& roiBox)
{
    Qe::Shader* program = m_maskOctreeProgram;
    if (!m_probeRequested || !program || !program->IsValid())
        return;
    program->Use();
    SetEditUniforms(*program, blockBox, volumeBox, roiBox, true);
    SetUVec2(*program, "u_idPair", 0u, 0u);
    const uint16_t found = RunProbe(*program);
    if (m_probeMerge)
    {
        if (m_probedMaskID == 0 || m_pairedMaskID != 0)
        {
            m_probeMerge = false;
        }
        else
        {
            m_pairedMaskID = found;
            if (found == 0 || found == m_probedMaskID)
                m_probeMerge = false;
        }
    }
    else if (m_probeDelete)
    {
        m_probeDelete = false;
        if (found != 0)
        {
            m_maskEditPending = true;
            m_maskIDToClear = found;
        }
    }
    else
    {
        m_probedMaskID = found;
        m_pairedMaskID = 0;
    }
    m_probeRequested = false;
}

void DenseVoxelRenderer::ApplyQueuedStrokes(const AxisBox& volumeBox, const AxisBox& roiBox)
{
    Qe::Shader* program = m_maskOctreeProgram;
    if (!program || !program->IsValid())
        return;
    const bool erase = m_erase, flat = m_flatStroke, pairMode = m_idPairMode;
    const uint16_t toClear = m_maskIDToClear, id = m_maskID, paired = m_pairedMaskID,
                   probed = m_probedMaskID;
    const glm::vec3 position = m_brushPosition;
    const float radius = m_brushRadius;
    const glm::mat4 rotation = m_cubeRotation;
    const bool probe = m_probeRequested;
    m_probeRequested = false;

    if (m_maskTexture.GetSize() != m_maskVolumeSize)
        UploadMaskVolume(false);
    auto& gl = OpenGL::Get();
    gl.BindImageTexture(0, m_maskTexture.GetTextureID(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
    m_maskTexture.Bind(kMaskUnit);
    while (!m_strokeQueue.empty())
    {
        const MaskStroke stroke = m_strokeQueue.front();
        m_strokeQueue.pop_front();
        m_maskEditPending = true;
        if (stroke.flags & MaskStroke::k_clear)
        {
            m_maskIDToClear = uint16_t(stroke.flags & 0xFFFF);
        }
        else
        {
            m_maskIDToClear = 0;
            if (stroke.flags & MaskStroke::k_merge)
            {
                uint32_t word = 0;
                std::memcpy(&word, &stroke.radius, 4);
                m_probedMaskID = uint16_t(word & 0xFFFF);
                m_idPairMode = true;
                m_pairedMaskID = uint16_t(stroke.flags & 0xFFFF);
            }
            else
            {
                m_brushPosition = stroke.position;
                m_brushRadius = stroke.radius;
                m_erase = (stroke.flags & MaskStroke::k_erase) != 0;
                m_cubeRotation = stroke.cubeRotation;
                m_idPairMode = false;
                m_flatStroke = (stroke.flags & MaskStroke::k_flat) != 0;
                m_probedMaskID = m_pairedMaskID = 0;
                m_maskID = uint16_t(stroke.flags & 0xFFFF);
            }
        }
        program->Use();
        SetInt(*program, "u_paintVisible", (stroke.flags & MaskStroke::k_paintHidden) ? 0 : 1);
        SetInt(*program, "u_editCurrent", (stroke.flags & MaskStroke::k_editCurrent) ? 1 : 0);
        if (m_maskIDToClear == 0)
        {
            SetInt(*program, "u_considerPlanes",
                   (stroke.flags & MaskStroke::k_considerPlanes) ? 1 : 0);
            SetInt(*program, "u_editPainted", (stroke.flags & MaskStroke::k_editPainted) ? 1 : 0);
        }
        DispatchMaskEdit(volumeBox, volumeBox, roiBox);
    }
    m_maskTexture.Unbind();
    gl.ActiveTexture(GL_TEXTURE0);

    m_erase = erase;
    m_maskIDToClear = toClear;
    m_maskID = id;
    m_pairedMaskID = paired;
    m_probedMaskID = probed;
    m_idPairMode = pairMode;
    m_flatStroke = flat;
    m_brushPosition = position;
    m_brushRadius = radius;
    m_cubeRotation = rotation;
    m_probeRequested = probe;
}

void DenseVoxelRenderer::RequestDilation(int channel, const glm::vec2& thresholds)
{
    m_dilationState = 1;
    m_dilationChannel = channel;
    m_dilationThresholds = thresholds;
}
