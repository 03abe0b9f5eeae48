#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/detail/ScreenGrid.h"
#include "foundation/voxels/maskproofing/MaskProofLogger.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qeshader/ShaderUniforms.h"
#include "qeframework/qetexture/TextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/glm.hpp>

using namespace ShaderUniforms;

namespace
{
// The sampler units of the volume pass.
enum Unit : int
{
    kVoxels = 0,
    kVoxelsG = 1,
    kNoise = 2,
    kVolumeTarget = 3,
    kDepth = 4,
    kColormap = 5,
    kMask = 6,
    kMaskColors = 7,
};

constexpr int kMaxGridVertices = 65536;
constexpr int kMaskColorMapSide = 256;

std::unique_ptr<Qe::Shader> LoadCompute(const char* name, const char* file)
{
    auto program = std::make_unique<Qe::Shader>();
    program->LoadComputeFromFile(
        "", name, Qe::FileSystem::OpenFile(file, Qe::IFile::FILE_READ, Qe::Location::Resources));
    return program;
}

// Whether the volume program samples masks (its "u_maskSampling" is on).
bool SamplesMasks(const Qe::Shader& program)
{
    const int location = program.GetUniform("u_maskSampling").location;
    if (location == -1)
        return false;
    GLint on = 0;
    OpenGL::Get().GetUniformiv(GLuint(program.GetProgramId()), location, &on);
    return on != 0;
}

void DeleteProgram(const std::unique_ptr<Qe::Shader>& program)
{
    if (program && program->GetProgramId() > 0)
        OpenGL::Get().DeleteProgram(GLuint(program->GetProgramId()));
}
} // namespace

DenseVoxelRenderer::DenseVoxelRenderer() : m_maskProofLogger(std::make_shared<MaskProofLogger>())
{
    m_cutPlanes[0] = glm::vec4(0.0f, 0.0f, -1.0f, 1000000.0f);
}

DenseVoxelRenderer::~DenseVoxelRenderer()
{
    if (m_gridBuffers[0] == 0)
        return; // never initialised: no GL objects of ours
    DeleteProgram(m_maskProgram);
    DeleteProgram(m_countProgram);
    DeleteProgram(m_histogramProgram);
    DeleteProgram(m_colocalProgram);
    DeleteProgram(m_intenVsDisProgram);
    DeleteProgram(m_dilateProgram);
    OpenGL::Get().DeleteBuffers(4, m_gridBuffers);
}

void DenseVoxelRenderer::Init(int gridColumns, int gridRows)
{
    if (gridColumns < 2 || gridRows < 2 || gridColumns * gridRows > kMaxGridVertices)
    {
        VE_LOG_WARNING("A screen grid of %d x %d vertices cannot be indexed; 100 x 100 is used",
                       gridColumns, gridRows);
        gridColumns = gridRows = 100;
    }
    auto& gl = OpenGL::Get();
    ShaderCache& cache = ShaderCache::Instance();
    m_voxelBlitProgram = cache.GetProgram("DVR/voxelBlit.fs", "DVR/voxelBlit.vs");
    m_maskProgram = LoadCompute("Mask", "shaders/Mask.cs");
    m_countProgram = LoadCompute("Count", "shaders/Count.cs");
    m_histogramProgram = LoadCompute("Histogram", "shaders/Histogram.cs");
    m_colocalProgram = LoadCompute("Colocal", "shaders/Colocal.cs");
    m_intenVsDisProgram = LoadCompute("IntenVsDis", "shaders/IntenVsDis.cs");
    m_dilateProgram = LoadCompute("Dilate", "shaders/Dilate.cs");
    m_maskOctreeProgram = cache.GetComputeProgram("MaskOctree.cs");

    // An empty 16-bit mask that still reports no data.
    m_maskTexture.InitEmpty();
    m_maskTexture.Upload(Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 4, 4)));
    m_maskColorMap = Qe::Texture::Create();
    m_maskColorMap->Bind(0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kMaskColorMapSide, kMaskColorMapSide, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_maskColorMap->Unbind();
    m_maskColorMap->m_width = m_maskColorMap->m_height = kMaskColorMapSide;

    m_drawBlendMode = 0;
    m_blitBlendMode = 4;
    m_gridColumns = int16_t(gridColumns > 32767 ? 32767 : gridColumns);
    m_gridRows = int16_t(gridRows > 32767 ? 32767 : gridRows);
    m_distanceFade = ConfigManager::GetBoolVariable("distanceFade");
    m_noiseTexture = TextureManager::Instance().GetTexture("noise.pvr", false);

    m_volumeTarget.Init(m_foveatedTargetSize.x, m_foveatedTargetSize.y, false, true, true, false);
    m_foveated = true;
    m_distortionCoefficient = ConfigManager::GetFloatVariable("voxelDistortionCoeff");

    const std::vector<uint16_t> indices = ScreenGrid::BuildIndices(gridColumns, gridRows);
    m_gridIndexCount = int(indices.size());
    if (m_gridBuffers[0] != 0)
        gl.DeleteBuffers(4, m_gridBuffers);
    gl.GenBuffers(4, m_gridBuffers);
    UploadGrid(m_gridBuffers[0], m_distortionCoefficient);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_gridBuffers[1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)),
                  indices.data(), GL_STATIC_DRAW);
    UploadGrid(m_gridBuffers[2], 1.0f);
    const std::vector<uint16_t> corners = ScreenGrid::BuildCornerIndices(gridColumns, gridRows);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_gridBuffers[3]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(uint16_t)),
                  corners.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    m_depthTarget.Init(m_foveatedTargetSize.x, m_foveatedTargetSize.y);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_depthBlitProgram = cache.GetProgram("DVR/depthBlit.fs", "DVR/depthBlit.vs");
    m_depthBlitMSProgram = cache.GetProgram("DVR/depthBlitMS.fs", "DVR/depthBlit.vs");
}

void DenseVoxelRenderer::UploadGrid(unsigned buffer, float coefficient)
{
    auto& gl = OpenGL::Get();
    const std::vector<float> grid = ScreenGrid::BuildGrid(m_gridColumns, m_gridRows, coefficient);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(grid.size() * sizeof(float)), grid.data(),
                  GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void DenseVoxelRenderer::SetFoveated(bool foveated)
{
    m_foveated = foveated;
    if (!foveated)
    {
        m_distortionCoefficient = 1.0f;
        return;
    }
    m_distortionCoefficient = ConfigManager::GetFloatVariable("voxelDistortionCoeff");
    if (m_gridBuffers[0] != 0)
        UploadGrid(m_gridBuffers[0], m_distortionCoefficient);
}

void DenseVoxelRenderer::SaveState()
{
    auto& gl = OpenGL::Get();
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_saved.framebuffer);
    gl.GetIntegerv(GL_VIEWPORT, m_saved.viewport);
    GLboolean depthMask = GL_TRUE;
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    m_saved.depthMask = depthMask == GL_TRUE;
    gl.GetIntegerv(GL_DEPTH_FUNC, &m_saved.depthFunction);
    m_saved.sRGB = gl.IsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
}

glm::ivec2 DenseVoxelRenderer::ChooseTargetSize(const glm::ivec2& targetSize) const
{
    if (m_foveated && m_distortionCoefficient != 1.0f)
        return m_foveatedTargetSize;
    if (targetSize.x != 0 || targetSize.y != 0)
        return targetSize;
    return {m_saved.viewport[2], m_saved.viewport[3]};
}

void DenseVoxelRenderer::BindGrid(Qe::Shader* program, bool distorted)
{
    auto& gl = OpenGL::Get();
    gl.BindBuffer(GL_ARRAY_BUFFER, m_gridBuffers[distorted ? 0 : 2]);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_gridBuffers[distorted ? 1 : 3]);
    const GLsizei stride = 4 * sizeof(float);
    if (program->a_pos.location != -1)
    {
        gl.EnableVertexAttribArray(GLuint(program->a_pos.location));
        gl.VertexAttribPointer(GLuint(program->a_pos.location), 2, GL_FLOAT, GL_FALSE, stride,
                               nullptr);
    }
    if (program->a_uv.location != -1)
    {
        gl.EnableVertexAttribArray(GLuint(program->a_uv.location));
        gl.VertexAttribPointer(GLuint(program->a_uv.location), 2, GL_FLOAT, GL_FALSE, stride,
                               reinterpret_cast<const void*>(2 * sizeof(float)));
    }
}

void DenseVoxelRenderer::DrawGrid(Qe::Shader* program, bool distorted)
{
    auto& gl = OpenGL::Get();
    BindGrid(program, distorted);
    // The plain grid is drawn as its two corner triangles (see BuildCornerIndices).
    gl.DrawElements(GL_TRIANGLES, distorted ? m_gridIndexCount : 6, GL_UNSIGNED_SHORT, nullptr);
    for (const UniformInfo* attribute : {&program->a_pos, &program->a_uv})
    {
        if (attribute->location != -1)
            gl.DisableVertexAttribArray(GLuint(attribute->location));
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The frame's blocks (or slices) draw into the cleared volume target, over one another
// by the draw blend mode, with no depth of their own.
void DenseVoxelRenderer::BindClearedVolumeTarget()
{
    auto& gl = OpenGL::Get();
    m_volumeTarget.Bind();
    gl.Viewport(0, 0, m_targetSize.x, m_targetSize.y);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.DepthMask(GL_FALSE);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    SetBlendMode(m_drawBlendMode);
}

void DenseVoxelRenderer::RebindCallerTarget()
{
    OpenGL::Get().BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_saved.framebuffer));
    OpenGL::Get().Viewport(m_saved.viewport[0], m_saved.viewport[1], m_saved.viewport[2],
                           m_saved.viewport[3]);
}

// The caller's depth writes and function come back; the depth test is on afterwards, as
// the scene passes expect.
void DenseVoxelRenderer::RestoreCallerDepth()
{
    auto& gl = OpenGL::Get();
    gl.DepthMask(m_saved.depthMask ? GL_TRUE : GL_FALSE);
    gl.DepthFunc(GLenum(m_saved.depthFunction));
    gl.Enable(GL_DEPTH_TEST);
}

void DenseVoxelRenderer::BeginDraw(const Qe::Camera& camera, bool multisampled,
                                   const glm::ivec2& targetSize)
{
    if (m_gridBuffers[0] == 0)
        return;
    auto& gl = OpenGL::Get();
    SaveState();
    m_targetSize = ChooseTargetSize(targetSize);
    m_depthTarget.Resize(m_targetSize.x, m_targetSize.y);
    m_volumeTarget.Resize(m_targetSize.x, m_targetSize.y);
    gl.Disable(GL_FRAMEBUFFER_SRGB);
    // The blit's rectangle is the target's moved to the viewport: they must match in size.
    const bool oneToOne = m_targetSize == glm::ivec2(m_saved.viewport[2], m_saved.viewport[3]);
    m_frameScissored =
        m_hasFrameVolume && !m_foveated && oneToOne && !gl.IsEnabled(GL_SCISSOR_TEST) &&
        ProjectedRectangle(camera, m_blockWorld, m_frameVolume, m_targetSize, m_frameRectangle);
    m_hasFrameVolume = false;
    ScissorToFrame(glm::ivec2(0));

    GLint callerProgram = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &callerProgram);
    Qe::Shader* depthBlit = multisampled ? m_depthBlitMSProgram : m_depthBlitProgram;
    depthBlit->Use();
    SetInt(*depthBlit, "u_texture", kDepth);
    SetVec2(*depthBlit, "u_size", glm::vec2(m_saved.viewport[2], m_saved.viewport[3]));
    SetMat4(*depthBlit, "u_IWV", glm::inverse(camera.GetViewProjectionMatrix() * m_blockWorld));
    SetMat4(*depthBlit, "u_IP", glm::inverse(camera.GetProjectionMatrix()));
    m_depthTarget.Bind();
    gl.Viewport(0, 0, m_targetSize.x, m_targetSize.y);
    gl.Disable(GL_BLEND);
    gl.ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    DrawGrid(depthBlit, m_foveated);

    // The caller's program is current again; the record forgets, so that the next Use
    // of any program reaches GL.
    gl.UseProgram(GLuint(callerProgram));
    Qe::Shader::ResetCurrentProgram();
    BindClearedVolumeTarget();
    // The blocks scissor to their own rectangles, inside the frame's.
    if (m_frameScissored)
        gl.Disable(GL_SCISSOR_TEST);
    m_barrierBeforeBlock = true;
    m_depthTarget.BindTexture(kDepth);
    if (m_maskPreview && m_maskColorMap)
        m_maskColorMap->Bind(kMaskColors);
    gl.ActiveTexture(GL_TEXTURE0);
}

void DenseVoxelRenderer::DrawBlock(const Qe::Camera& camera, Qe::Shader* program,
                                   const glm::vec3& headPosition)
{
    m_distanceFade = ConfigManager::GetBoolVariable("distanceFade");
    if (!program || m_gridBuffers[0] == 0)
        return;
    auto& gl = OpenGL::Get();
    program->Use();
    Qe::Shader& p = *program;
    const glm::mat4& view = camera.GetViewProjectionMatrix();
    SetMat4(p, "u_cameraTransform", m_blockWorldInverse * camera.GetViewMatrix());
    SetMat4(p, "u_View", view);
    const std::pair<const char*, int> samplers[] = {
        {"u_voxels", kVoxels}, {"u_voxelsG", kVoxelsG},
        {"u_noise", kNoise},   {"u_texture", kVolumeTarget},
        {"u_depth", kDepth},   {"u_colormap", kColormap},
        {"u_mask", kMask},     {"u_maskColors", kMaskColors}};
    for (const auto& [name, unit] : samplers)
        SetInt(p, name, unit);
    SetVec3(p, "u_map", m_blockExtent * 0.5f);
    SetMat4(p, "u_colorMatrix", m_colorMatrix);
    SetMat4(p, "u_roiITransform", m_roiInverseTransform);
    SetMat4(p, "u_maskSampleTransform", m_maskSampleTransform);
    SetFloat(p, "u_maskBlank",
             ConfigManager::GetBoolVariable("showThresholdedMasks") ? 1e-11f : 0.0f);
    SetInt(p, "u_showMaskedVoxels", m_showMaskedVoxels);
    SetInt(p, "u_showInvisiblyMaskedVoxels", m_showInvisiblyMaskedVoxels);
    SetInt(p, "u_showUnmaskedVoxels", m_showUnmaskedVoxels);
    SetInt(p, "u_showMaskLayer", m_showMaskLayer);
    SetInt(p, "u_distanceFade", m_distanceFade);
    SetInt(p, "u_planeSize", m_cutPlaneCount);
    const int planes = p.GetUniform("u_planeList").location;
    if (planes != -1)
        gl.Uniform4fv(planes, k_maxCutPlanes, &m_cutPlanes[0][0]);
    SetMat4(p, "u_IWVP", glm::inverse(camera.GetProjectionMatrix() * view * m_blockWorld));
    SetMat4(p, "u_W", m_blockWorld);
    SetMat4(p, "u_IW", m_blockWorldInverse);
    SetFloat(p, "u_scale",
             (glm::length(glm::vec3(m_blockWorld[0])) + glm::length(glm::vec3(m_blockWorld[1])) +
              glm::length(glm::vec3(m_blockWorld[2]))) /
                 3.0f);
    SetVec3(p, "u_headPosition", glm::vec3(m_blockWorldInverse * glm::vec4(headPosition, 1.0f)));
    SetFloat(p, "u_headClippingRadius", ConfigManager::GetFloatVariable("headClippingRadius"));
    const float noiseX = float(std::rand() % 1024) / 1024.0f;
    const float noiseY = float(std::rand() % 1024) / 1024.0f;
    SetVec2(p, "u_noise_vec2", glm::vec2(noiseX, noiseY));

    if (m_noiseTexture)
        m_noiseTexture->Bind(kNoise);
    gl.ActiveTexture(GL_TEXTURE0);
    // Blocks read what the blocks before them wrote into the target they draw into, and the
    // masks that compute passes between blocks write. A program that reads its pixel as
    // its output's previous value (coherent framebuffer fetch) sees earlier blocks without
    // a barrier, so unless it samples masks only the frame's first block needs one: each
    // barrier ends a software renderer's pass, whose threads then wait for its slowest
    // tiles.
    if (m_barrierBeforeBlock || p.GetUniform("u_texture").location != -1 || SamplesMasks(p))
    {
        gl.MemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
        if (gl.TextureBarrier)
            gl.TextureBarrier();
        m_barrierBeforeBlock = false;
    }
    DrawGrid(program, m_foveated);
}

void DenseVoxelRenderer::EndDraw()
{
    if (m_gridBuffers[0] == 0)
        return;
    auto& gl = OpenGL::Get();
    SetBlendMode(m_blitBlendMode);
    RebindCallerTarget();
    m_voxelBlitProgram->Use();
    SetInt(*m_voxelBlitProgram, "u_texture", 0);
    SetFloat(*m_voxelBlitProgram, "u_distortion", m_distortionCoefficient);
    m_volumeTarget.BindColorTexture(0);
    ScissorToFrame(glm::ivec2(m_saved.viewport[0], m_saved.viewport[1]));
    DrawGrid(m_voxelBlitProgram, m_foveated);
    if (m_frameScissored)
        gl.Disable(GL_SCISSOR_TEST);
    m_frameScissored = false;
    RestoreCallerDepth();
    if (m_maskPreview && m_maskColorMap)
    {
        m_maskColorMap->Bind(kMaskColors);
        m_maskColorMap->Unbind();
        gl.ActiveTexture(GL_TEXTURE0);
    }
}

bool DenseVoxelRenderer::ProjectedRectangle(const Qe::Camera& camera, const glm::mat4& world,
                                            const AxisBox& box, const glm::ivec2& targetSize,
                                            glm::ivec4& rectangle)
{
    const glm::mat4 toClip =
        camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix() * world;
    glm::vec2 low(1.0f), high(-1.0f);
    for (int c = 0; c < 8; ++c)
    {
        const glm::vec3 corner((c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                               (c & 4) ? box.max.z : box.min.z);
        const glm::vec4 clip = toClip * glm::vec4(corner, 1.0f);
        if (!(clip.w > 1e-6f))
            return false;
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        low = glm::min(low, ndc);
        high = glm::max(high, ndc);
    }
    low = glm::clamp(low, glm::vec2(-1.0f), glm::vec2(1.0f));
    high = glm::clamp(high, glm::vec2(-1.0f), glm::vec2(1.0f));
    const glm::vec2 size(targetSize);
    const int x0 = std::max(0, int(std::floor((low.x * 0.5f + 0.5f) * size.x)) - 1);
    const int y0 = std::max(0, int(std::floor((low.y * 0.5f + 0.5f) * size.y)) - 1);
    const int x1 = std::min(targetSize.x, int(std::ceil((high.x * 0.5f + 0.5f) * size.x)) + 1);
    const int y1 = std::min(targetSize.y, int(std::ceil((high.y * 0.5f + 0.5f) * size.y)) + 1);
    rectangle = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    return true;
}

void DenseVoxelRenderer::ScissorToFrame(const glm::ivec2& offset) const
{
    if (!m_frameScissored)
        return;
    auto& gl = OpenGL::Get();
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(offset.x + m_frameRectangle.x, offset.y + m_frameRectangle.y, m_frameRectangle.z,
               m_frameRectangle.w);
}

void DenseVoxelRenderer::BeginSliceDraw(const Qe::Camera& camera, const glm::ivec2& targetSize)
{
    (void)camera;
    if (m_gridBuffers[0] == 0)
        return;
    auto& gl = OpenGL::Get();
    SaveState();
    m_targetSize = ChooseTargetSize(targetSize);
    m_volumeTarget.Resize(m_targetSize.x, m_targetSize.y);
    gl.Disable(GL_FRAMEBUFFER_SRGB);
    gl.Disable(GL_BLEND);
    BindClearedVolumeTarget();
    m_barrierBeforeBlock = true;
}

void DenseVoxelRenderer::EndSliceDraw()
{
    if (m_gridBuffers[0] == 0)
        return;
    auto& gl = OpenGL::Get();
    RebindCallerTarget();
    RestoreCallerDepth();
    if (m_saved.sRGB)
        gl.Enable(GL_FRAMEBUFFER_SRGB);
}

void DenseVoxelRenderer::BindVolumeTarget()
{
    m_volumeTarget.BindColorTexture(kVolumeTarget);
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
}

void DenseVoxelRenderer::SetBlockTransforms(const glm::mat4& inverseWorld, const glm::mat4& world)
{
    m_blockWorldInverse = inverseWorld;
    m_blockWorld = world;
}

void DenseVoxelRenderer::SetCutPlane(int index, const glm::vec4& plane)
{
    if (index < 0 || index >= k_maxCutPlanes)
        return;
    m_cutPlanes[size_t(index)] = plane;
    if (index + 1 > m_cutPlaneCount)
        m_cutPlaneCount = index + 1;
    else if (plane == glm::vec4(0.0f))
        --m_cutPlaneCount;
}

void DenseVoxelRenderer::SetRoiTransform(const glm::vec3& min, const glm::vec3& max, bool reset)
{
    if (reset)
    {
        m_roiTransform = m_roiInverseTransform = glm::mat4(1.0f);
        return;
    }
    glm::mat4 transform(1.0f);
    transform[3] = glm::vec4(min, 1.0f);
    const glm::vec3 extent = max - min;
    transform[0][0] = extent.x;
    transform[1][1] = extent.y;
    transform[2][2] = extent.z;
    m_roiTransform = transform;
    m_roiInverseTransform = glm::inverse(transform);
}

void DenseVoxelRenderer::SetBlendMode(int mode)
{
    struct Blend
    {
        GLenum equation, source, destination;
    };
    static const Blend modes[] = {
        {GL_MAX, GL_ONE, GL_ONE},
        {GL_FUNC_ADD, GL_ONE, GL_ONE},
        {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    };
    auto& gl = OpenGL::Get();
    if (mode == 0)
    {
        gl.Disable(GL_BLEND);
        return;
    }
    if (mode < 1 || mode > 4)
        return;
    const Blend& blend = modes[mode - 1];
    gl.Enable(GL_BLEND);
    gl.BlendEquation(blend.equation);
    gl.BlendFunc(blend.source, blend.destination);
}
