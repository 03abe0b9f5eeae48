// Statistics of the drawn view measured on the GPU: histograms with the automatic window
// and threshold, the intensity list, colocalisation, voxel volumes per mask ID, intensity
// against distance for the ray caster, and mask culling. One compute dispatch per block
// of the draw list; counters are read back and reduced here, each block weighted by the
// volume one of its voxels covers.
#include "foundation/raycaster/RayCaster.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/HistogramAnalysis.h"
#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/octreedriver/OctreeDriverServices.h"
#include "foundation/voxels/octreedriver/detail/BlockCounting.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>
#include <string>
#include <thread>

namespace
{
constexpr int kHistogramBins = 256;
constexpr int kIntensityBins = 65536;
constexpr size_t kMaskIds = 65536;
constexpr int kMaxDistanceIntervals = 512;
// The counter buffer of one band of rays of the intensity pass.
constexpr size_t kMaxIntenVsDisCounterBytes = size_t(32) << 20;

enum Binding : unsigned
{
    kIntenVsDisBinding = 1,
    kColocBinding = 2,
    kCountBinding = 3,
    kHistogramBinding = 4,
};
// The image unit the per-ID program reads the block's mask from.
constexpr GLuint kCountMaskImageUnit = 3;

template <typename Setter> void IfPresent(Qe::Shader& program, const char* name, Setter set)
{
    const int location = program.GetUniform(name).location;
    if (location >= 0)
        set(location);
}

void Vec4Uniform(Qe::Shader& program, const char* name, const glm::vec4& v)
{
    IfPresent(program, name, [&](int l) { OpenGL::Get().Uniform4fv(l, 1, &v[0]); });
}

void IntUniform(Qe::Shader& program, const char* name, int v)
{
    IfPresent(program, name, [&](int l) { OpenGL::Get().Uniform1i(l, v); });
}

void UIntUniform(Qe::Shader& program, const char* name, unsigned v)
{
    IfPresent(program, name, [&](int l) { OpenGL::Get().Uniform1ui(l, v); });
}

template <typename Slider, typename T> T NativeOr(Slider* slider, const T& fallback)
{
    return slider ? slider->GetNativeValue() : fallback;
}

int DepthOf(int64_t node, int k)
{
    int depth = 0;
    while (node > 0)
    {
        node = (node - 1) / k;
        ++depth;
    }
    return depth;
}

GLuint MakeCounterBuffer(size_t count, unsigned binding)
{
    auto& gl = OpenGL::Get();
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    // Zeroed in place: the per-ID pass holds 256 KiB per block, which a CPU copy of zeros
    // would allocate, fill and upload first.
    gl.BufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(count * sizeof(uint32_t)), nullptr,
                  GL_DYNAMIC_READ);
    const uint32_t zero = 0u;
    gl.ClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer);
    return buffer;
}
} // namespace

void OctreeDriver::SetCreateHistogram(bool request, int mode, bool updateMaskData)
{
    if (m_createHistogram)
        return;
    m_createHistogram = request;
    m_histogramMode = mode;
    m_histogramFlag = updateMaskData;
    m_autoWindowZoom = glm::vec4(1.0f);
}

void OctreeDriver::SetAutoWindowSaturatedPercentage(const glm::vec2& fractions)
{
    m_autoWindowSaturatedPercentage = fractions;
    if (fractions.x + fractions.y >= 1.0f)
        m_autoWindowSaturatedPercentage = glm::vec2(std::min(fractions.x, fractions.y));
}

void OctreeDriver::ResetHistogram()
{
    const int channels =
        m_project.GetStatus() == ProjectIO::PS_CLOSED ? 0 : int(m_project.GetChannelCount());
    for (int c = 0; c < 4; ++c)
        m_averageIntensities[c] = c < channels ? 0.0f : -1.0f;
    m_porosity = 0.0f;
    m_histogram.assign(size_t(kHistogramBins), glm::vec4(0.0f));
}

bool OctreeDriver::CanKeyFramingProceed() const
{
    return m_missingBlockCount.load() == 0 ||
           uint64_t(m_blockBytes) * uint64_t(m_residentBlockCount.load() + 1) > m_frameBudget;
}

bool OctreeDriver::HasStatisticsRequest() const
{
    return m_createHistogram || m_calculateColoc || m_countVolume || m_getIntenVsDis || m_cullMask;
}

std::vector<uint32_t> OctreeDriver::ReadCounters(unsigned buffer, size_t count)
{
    auto& gl = OpenGL::Get();
    gl.MemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
    std::vector<uint32_t> values(count, 0u);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl.GetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(count * sizeof(uint32_t)),
                        values.data());
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return values;
}

OctreeDriver::PassValues OctreeDriver::GetPassValues(bool rawData) const
{
    PassValues values;
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    glm::vec4& intensity = values.intensity;
    glm::vec4& contrast = values.contrast;
    glm::vec4& thresholdLow = values.thresholdLow;
    glm::vec4& thresholdHigh = values.thresholdHigh;
    glm::vec4& windowLow = values.windowLow;
    glm::vec4& windowHigh = values.windowHigh;
    if (!rawData && render)
    {
        intensity = glm::vec4(NativeOr(render->FindFloatSlider("Brightness"), 1.0f));
        contrast = glm::vec4(NativeOr(render->FindFloatSlider("Contrast"), 1.0f));
        const glm::vec2 threshold = NativeOr(render->FindVec2Slider("Threshold"), glm::vec2(0, 1));
        const glm::vec2 window = NativeOr(render->FindVec2Slider("Window"), glm::vec2(0, 1));
        thresholdLow = glm::vec4(threshold.x);
        thresholdHigh = glm::vec4(threshold.y);
        windowLow = glm::vec4(window.x);
        windowHigh = glm::vec4(window.y);
        if (render->IsOptionEnabled("COLORRGB"))
        {
            const glm::vec3 rgb = NativeOr(render->FindVec3Slider("Brightness"), glm::vec3(1.0f));
            const float fourth = NativeOr(render->FindFloatSlider("Brightness  Ch. 4"), 1.0f);
            intensity *= glm::vec4(rgb, fourth);
            contrast *= NativeOr(render->FindVec4Slider("Contrast"), glm::vec4(1.0f));
            thresholdLow =
                glm::max(thresholdLow,
                         NativeOr(render->FindVec4Slider("RGBA Threshold Low"), glm::vec4(0.0f)));
            thresholdHigh =
                glm::min(thresholdHigh,
                         NativeOr(render->FindVec4Slider("RGBA Threshold High"), glm::vec4(1.0f)));
            thresholdLow = glm::min(thresholdLow, thresholdHigh);
            windowLow = glm::max(
                windowLow, NativeOr(render->FindVec4Slider("RGBA Window Low"), glm::vec4(0.0f)));
            windowHigh = glm::min(
                windowHigh, NativeOr(render->FindVec4Slider("RGBA Window High"), glm::vec4(1.0f)));
            windowLow = glm::min(windowLow, windowHigh);
        }
        else
        {
            intensity = glm::vec4(intensity.x, 0.0f, 0.0f, 0.0f);
        }
    }
    values.roi = render && render->IsOptionEnabled("ROI") && m_dvr ? m_dvr->GetRoiInverseTransform()
                                                                   : glm::mat4(1.0f);
    return values;
}

void OctreeDriver::SetPassUniforms(Qe::Shader& program, bool rawData, bool useMask)
{
    const PassValues values = GetPassValues(rawData);
    const glm::vec4 &intensity = values.intensity, &contrast = values.contrast,
                    &thresholdLow = values.thresholdLow, &thresholdHigh = values.thresholdHigh,
                    &windowLow = values.windowLow, &windowHigh = values.windowHigh;
    Vec4Uniform(program, "u_intensity", intensity);
    Vec4Uniform(program, "u_contrast", contrast);
    Vec4Uniform(program, "u_threshold_low", thresholdLow);
    Vec4Uniform(program, "u_threshold_high", thresholdHigh);
    Vec4Uniform(program, "u_window_low", windowLow);
    Vec4Uniform(program, "u_window_high", windowHigh);
    IntUniform(program, "u_useMask", useMask ? 1 : 0);
    UIntUniform(program, "u_maskID", m_maskID);
    IfPresent(program, "u_maskType",
              [&](int l) { OpenGL::Get().Uniform1f(l, useMask ? 1.0f : 0.0f); });
    const glm::mat4 roi = values.roi;
    IfPresent(program, "u_roiITransform",
              [&](int l) { OpenGL::Get().UniformMatrix4fv(l, 1, GL_FALSE, &roi[0][0]); });
    IntUniform(program, "u_voxels", 0);
    IntUniform(program, "u_mask", 6);
}

void OctreeDriver::PrepareIntenVsDis(glm::ivec2& planeRes)
{
    RayCaster* caster = CurrentRayCaster();
    const std::vector<DrawBlock> list = GetDrawList();
    int smallest = INT32_MAX;
    for (const DrawBlock& entry : list)
        smallest = std::min(smallest, entry.block);
    const int level = DepthOf(smallest, m_treeK);
    const int height = m_project.GetPyramidHeight();
    const glm::vec3 voxelSize = m_project.GetVoxelSize();
    const float f = std::pow(2.0f, float(height - level));
    caster->SetRaysPerSideFromVoxelSize(voxelSize * f);
    const glm::vec2 rays = caster->GetRaysPerSide();
    // The median filter of the analysis leaves h + 1 rays at each side unfiltered, and the
    // analysis cuts exactly those off again: widening by them keeps the ray spacing and
    // gives back the user's grid, within the 256 rays per side the pass counts.
    const int trim = m_project.GetMedianFilterSize() / 2 + 1;
    const float widened = rays.x + 2.0f * float(trim);
    if (rays.x >= 1.0f && widened <= RayCaster::GetMaxRaysPerSide())
    {
        const glm::mat4 frame = caster->GetFrame();
        const float factor = widened / rays.x;
        caster->SetPendingFrame(true, frame);
        caster->SetFrame(frame * glm::scale(glm::mat4(1.0f), glm::vec3(factor, 1.0f, factor)));
        caster->SetRaysPerSide(glm::vec2(widened));
    }
    const float s = m_treeK == 8 ? std::pow(2.0f, -float(height - level)) : 1.0f;
    const glm::vec3 axis(caster->GetFrame()[1]);
    m_distanceIntervalCount =
        std::min(int(std::lround(8.0f * glm::length(axis / voxelSize) * s)), kMaxDistanceIntervals);
    planeRes = glm::ivec2(caster->GetRaysPerSide());
}

void OctreeDriver::RunStatisticsPass(const BlockBox& volume)
{
    const std::vector<DrawBlock> list = GetDrawList();
    if (!m_dvr || list.empty() || !HasStatisticsRequest())
        return;
    const int channels = std::clamp(int(m_project.GetChannelCount()), 1, 4);
    const size_t blocks = list.size();
    const bool useMask = !m_ignoreMaskOctree && m_dvr->GetIsMaskPreviewEnabled();
    const int height = m_project.GetPyramidHeight();

    Qe::Shader* program = nullptr;
    unsigned binding = 0;
    size_t counters = 0;
    int bins = kHistogramBins;
    glm::ivec2 planeRes(0);
    enum class Pass
    {
        Histogram,
        Coloc,
        Count,
        IntenVsDis,
        Cull
    } pass;
    if (m_createHistogram)
    {
        pass = Pass::Histogram;
        program = m_dvr->GetHistogramProgram();
        binding = kHistogramBinding;
        bins = m_histogramMode == 3 ? kIntensityBins : kHistogramBins;
        counters = blocks * (size_t(channels) * size_t(bins) + 1);
    }
    else if (m_calculateColoc)
    {
        pass = Pass::Coloc;
        program = m_dvr->GetColocalProgram();
        binding = kColocBinding;
        counters = blocks * 3;
    }
    else if (m_countVolume)
    {
        pass = Pass::Count;
        program = m_dvr->GetCountProgram();
        binding = kCountBinding;
        counters = blocks * kMaskIds;
    }
    else if (m_getIntenVsDis)
    {
        // Without the root's data there is nothing to measure yet: the request waits.
        if (m_blockSlots.empty() || !m_blockSlots[0].texture.HasData() || !CurrentRayCaster())
            return;
        // A frame without volume (none placed yet) would cast rays of no length.
        const float determinant = glm::determinant(CurrentRayCaster()->GetFrame());
        if (!std::isfinite(determinant) || determinant == 0.0f)
        {
            VE_LOG_WARNING("The ray caster's frame encloses no volume: the intensity pass is "
                           "not run");
            m_getIntenVsDis = false;
            return;
        }
        pass = Pass::IntenVsDis;
        program = m_dvr->GetIntenVsDisProgram();
        binding = kIntenVsDisBinding;
        PrepareIntenVsDis(planeRes);
    }
    else
    {
        pass = Pass::Cull;
        program = m_dvr->GetMaskProgram();
    }
    if (pass == Pass::Histogram && StatisticsOnWorkers() &&
        CountHistogramOnWorkers(list, volume, channels, useMask))
        return;
    if (pass == Pass::Count && StatisticsOnWorkers() && CountVolumesOnWorkers(list, volume))
        return;
    if (!program || !program->IsValid())
        return;
    m_blockWeights.assign(blocks, 0.0f);
    // Skips glUseProgram when the program is current already.
    program->Use();
    auto& gl = OpenGL::Get();
    const GLuint buffer = counters > 0 ? MakeCounterBuffer(counters, binding) : 0;

    SetPassUniforms(*program, pass == Pass::Histogram && m_histogramMode != 0, useMask);
    if (pass == Pass::Histogram)
    {
        IntUniform(*program, "u_channelCount", channels);
        UIntUniform(*program, "u_offset", unsigned(size_t(channels) * size_t(bins) * blocks));
        IntUniform(*program, "u_resolution", bins);
        const glm::vec4 zoom = m_histogramMode == 1 ? m_autoWindowZoom : glm::vec4(1.0f);
        Vec4Uniform(*program, "u_binScale", float(bins) * zoom);
        if (m_histogramMode == 3)
            IntUniform(*program, "u_useMask", 0);
    }
    else if (pass == Pass::Coloc)
    {
        OctreeDriverRoi* roi = CurrentRoiManager();
        const glm::ivec2 pair = roi ? roi->GetColocChannels() : glm::ivec2(0, 1);
        IntUniform(*program, "u_chn1", pair.x);
        IntUniform(*program, "u_chn2", pair.y);
    }
    else if (pass == Pass::IntenVsDis)
    {
        RayCaster* caster = CurrentRayCaster();
        IntUniform(*program, "u_disIntervalCount", m_distanceIntervalCount);
        // The shader's box is [-0.5, 0.5] per axis, the frame's [-1, 1].
        const glm::mat4 inverse =
            glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::inverse(caster->GetFrame());
        IfPresent(*program, "u_boxITransform",
                  [&](int l) { gl.UniformMatrix4fv(l, 1, GL_FALSE, &inverse[0][0]); });
        const glm::vec3 dimensions = volume.max - volume.min;
        IfPresent(*program, "u_objectDimensions",
                  [&](int l) { gl.Uniform3fv(l, 1, &dimensions[0]); });
        const glm::vec2 pr(planeRes);
        IfPresent(*program, "u_planeRes", [&](int l) { gl.Uniform2fv(l, 1, &pr[0]); });
        glm::vec4 weights(0.0f);
        for (int c = 0; c < channels; ++c)
            weights[c] = 1.0f / float(channels);
        Vec4Uniform(*program, "u_weights", weights);
    }
    else if (pass == Pass::Cull)
    {
        if (!m_dvr->GetIsMaskPreviewEnabled())
            gl.BindImageTexture(2, m_dvr->GetMaskTexture().GetTextureID(), 0, GL_TRUE, 0,
                                GL_WRITE_ONLY, GL_R16);
        const glm::ivec3 rasterSize = m_blockSlots[size_t(list[0].block)].texture.GetSize();
        IfPresent(*program, "u_rasterSize", [&](int l) { gl.Uniform3iv(l, 1, &rasterSize[0]); });
        const glm::ivec3 open(-1);
        IfPresent(*program, "u_rangeMin", [&](int l) { gl.Uniform3iv(l, 1, &open[0]); });
        IfPresent(*program, "u_rangeMax", [&](int l) { gl.Uniform3iv(l, 1, &open[0]); });
        IntUniform(*program, "u_colormap", 5);
        IfPresent(*program, "u_positiveMask", [&](int l) { gl.Uniform1f(l, 1.0f); });
        IntUniform(*program, "u_cullOnly", 1);
        UIntUniform(*program, "u_cullValue", m_maskID);
        RenderSchemes::Render* render =
            m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
        if (render)
        {
            const auto thresholds = render->GetNativeThresholds(channels);
            Vec4Uniform(*program, "u_nativeThresholdLow", thresholds.first);
            Vec4Uniform(*program, "u_nativeThresholdHigh", thresholds.second);
            if (channels == 1)
            {
                const glm::vec2 t = glm::clamp(render->GetNativeThreshold(0, false),
                                               glm::vec2(0.0f), glm::vec2(1.0f));
                IfPresent(*program, "u_nativeThreshold",
                          [&](int l) { gl.Uniform2fv(l, 1, &t[0]); });
            }
        }
        IntUniform(*program, "u_cullPaint", 1);
    }

    const glm::vec3 extent = volume.max - volume.min;
    auto dispatchBlocks = [&]
    {
        for (size_t i = 0; i < blocks; ++i)
        {
            const DrawBlock& entry = list[i];
            GpuBlockSlot& slot = m_blockSlots[size_t(entry.block)];
            slot.texture.Bind(0);
            const bool bindMask = (useMask || pass == Pass::Count) &&
                                  entry.block < MaskNodeCount() && !m_ignoreMaskOctree;
            if (bindMask)
                BindBlockMask(entry.block);
            if (pass == Pass::Count)
                gl.BindImageTexture(kCountMaskImageUnit,
                                    bindMask ? m_maskNodes[size_t(entry.block)].GetTextureID() : 0u,
                                    0, GL_TRUE, 0, GL_READ_ONLY, GL_R16UI);
            program->Use();
            IntUniform(*program, "u_listItem", int(i));
            const glm::vec3 bbMin = (entry.box.min - volume.min) / extent;
            const glm::vec3 bbMax = (entry.box.max - volume.min) / extent;
            IfPresent(*program, "u_bbMin", [&](int l) { gl.Uniform3fv(l, 1, &bbMin[0]); });
            IfPresent(*program, "u_bbMax", [&](int l) { gl.Uniform3fv(l, 1, &bbMax[0]); });
            if (pass == Pass::IntenVsDis)
            {
                const int depth = DepthOf(entry.block, m_treeK);
                unsigned weight = 1;
                for (int d = depth; d < height; ++d)
                    weight *= unsigned(m_treeK == 8 ? 8 : 4);
                UIntUniform(*program, "u_voxelWeight", weight);
            }
            else if (pass == Pass::Cull)
            {
                if (m_dvr->GetIsMaskPreviewEnabled() && entry.block < MaskNodeCount())
                {
                    LoadOrCreateMaskNode(entry.block);
                    gl.BindImageTexture(2, m_maskNodes[size_t(entry.block)].GetTextureID(), 0,
                                        GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
                    m_updatedMaskBlocks[entry.block] = entry.box;
                }
            }
            else
            {
                const glm::vec3 size = entry.box.max - entry.box.min;
                const glm::vec3 voxels(m_blockSize);
                m_blockWeights[i] = size.x / voxels.x * (size.y / voxels.y) * (size.z / voxels.z);
            }
            const glm::ivec3 groups = pass == Pass::Histogram || pass == Pass::Count
                                          ? DenseVoxelRenderer::CountingGroups(m_blockSize)
                                          : (m_blockSize + 3) / 4;
            gl.DispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
            gl.MemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
            slot.texture.Unbind();
            if (bindMask)
                m_maskNodes[size_t(entry.block)].Unbind();
        }
    };
    if (pass == Pass::IntenVsDis)
        RunIntenVsDisChunks(*program, planeRes, dispatchBlocks);
    else
        dispatchBlocks();
    if (pass == Pass::Count)
        gl.BindImageTexture(kCountMaskImageUnit, 0, 0, GL_TRUE, 0, GL_READ_ONLY, GL_R16UI);
    gl.ActiveTexture(GL_TEXTURE0);

    switch (pass)
    {
    case Pass::Histogram:
        m_statisticsCounters = ReadCounters(buffer, counters);
        FinishHistogram(channels, bins, blocks);
        break;
    case Pass::Coloc:
        m_colocCounters = ReadCounters(buffer, counters);
        FinishColoc(blocks);
        break;
    case Pass::Count:
        FinishCountVolume(blocks, buffer);
        break;
    case Pass::IntenVsDis:
        m_getIntenVsDis = false;
        break;
    case Pass::Cull:
        if (m_dvr->GetIsMaskPreviewEnabled())
            HandleUpdatedMaskBlocks(false);
        m_cullMask = false;
        break;
    }
    if (buffer)
    {
        gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, 0);
        gl.DeleteBuffers(1, &buffer);
    }
    m_blockWeights.clear();
}

void OctreeDriver::FinishHistogram(int channels, int bins, size_t blocks)
{
    const size_t perBlock = size_t(channels) * size_t(bins);
    const size_t body = perBlock * blocks;
    // Weighted bins of every channel, and each channel's total.
    std::vector<double> weighted(perBlock, 0.0);
    double totals[4] = {0, 0, 0, 0};
    double porosity = 0.0;
    for (size_t j = 0; j < blocks; ++j)
        porosity += double(m_statisticsCounters[body + j]) * m_blockWeights[j];
    for (size_t n = 0; n < body; ++n)
    {
        if (m_statisticsCounters[n] == 0)
            continue;
        const size_t block = n / perBlock;
        const size_t inBlock = n % perBlock;
        const double value = double(m_statisticsCounters[n]) * m_blockWeights[block];
        weighted[inBlock] += value;
        totals[inBlock / size_t(bins)] += value;
    }
    m_statisticsCounters.clear();
    m_porosity = float(totals[0] != 0.0 ? porosity / totals[0] : porosity);

    if (m_histogramMode == 3)
    {
        m_intensityList.clear();
        for (int b = 1; b < bins && b < 65536; ++b)
            if (weighted[size_t(b)] > 0.0)
                m_intensityList.push_back(uint16_t(b));
        m_histogramMode = 0;
        m_isHistogramReady = false;
        m_createHistogram = false;
        m_isIntensityListReady = true;
        if (OctreeDriverProject* project = CurrentVoxelProject())
            project->CreateMeshByIntensity();
        return;
    }

    std::vector<std::vector<double>> fractions(size_t(channels),
                                               std::vector<double>(size_t(bins), 0.0));
    m_histogram.assign(size_t(bins), glm::vec4(0.0f));
    for (int c = 0; c < channels; ++c)
        for (int b = 0; b < bins; ++b)
        {
            double v = weighted[size_t(c) * size_t(bins) + size_t(b)];
            if (totals[c] != 0.0)
                v /= totals[c];
            fractions[size_t(c)][size_t(b)] = v;
            m_histogram[size_t(b)][c] = float(v);
        }

    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    const bool rgb = render && render->IsOptionEnabled("COLORRGB");
    if (m_histogramMode == 1 || m_histogramMode == 2)
    {
        glm::vec4 low(-4.0f), high(0.0f);
        const float maxZoom = m_project.GetDataType() == ProjectIO::UINT16
                                  ? HistogramAnalysis::kMaxWindowZoom16
                                  : 1.0f;
        glm::vec4 nextZoom = m_autoWindowZoom;
        for (int c = 0; c < channels; ++c)
        {
            if (m_histogramMode == 1)
            {
                const glm::ivec2 window = HistogramAnalysis::AutoWindowBins(
                    fractions[size_t(c)], m_autoWindowSaturatedPercentage);
                const float zoom = m_autoWindowZoom[c];
                nextZoom[c] = HistogramAnalysis::RefinedWindowZoom(fractions[size_t(c)], window,
                                                                   zoom, maxZoom);
                low[c] = HistogramAnalysis::LogSliderFraction(
                    HistogramAnalysis::WindowBinValue(window.x, zoom));
                high[c] = HistogramAnalysis::LogSliderFraction(
                    HistogramAnalysis::WindowBinValue(window.y, zoom));
            }
            else
            {
                low[c] = HistogramAnalysis::LogSliderValue(
                    HistogramAnalysis::AutoThresholdBin(fractions[size_t(c)]));
            }
        }
        const bool windowMode = m_histogramMode == 1;
        if (windowMode && nextZoom != m_autoWindowZoom)
        {
            // The window is not resolved yet: the next drawn view measures the narrower
            // range, and the sliders stay as they are until then.
            m_autoWindowZoom = nextZoom;
            return;
        }
        m_autoWindowZoom = glm::vec4(1.0f);
        m_histogramMode = 0;
        m_isHistogramReady = false;
        if (render)
        {
            const char* pair = windowMode ? "Window" : "Threshold";
            if (RenderSchemes::Render::Vec2Slider* slider = render->FindVec2Slider(pair))
                slider->value = channels == 1 ? glm::vec2(low[0], windowMode ? high[0] : 0.0f)
                                              : glm::vec2(-4.0f, 0.0f);
            if (rgb)
            {
                RenderSchemes::Render::Vec4Slider* lowSlider =
                    render->FindVec4Slider(windowMode ? "RGBA Window Low" : "RGBA Threshold Low");
                RenderSchemes::Render::Vec4Slider* highSlider =
                    render->FindVec4Slider(windowMode ? "RGBA Window High" : "RGBA Threshold High");
                if (lowSlider)
                    lowSlider->value = low;
                if (highSlider)
                    highSlider->value = windowMode ? high : glm::vec4(0.0f);
            }
        }
        if (MenuStackServices* menus = m_core ? m_core->GetMenuStateMachine() : nullptr)
            menus->RefreshFrontStateControls();
        NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
        MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
        if (render && client && !(narration && narration->GetState() == 2))
        {
            Json::StreamWriterBuilder writer;
            writer["indentation"] = "";
            const std::string text = Json::writeString(writer, render->Serialize());
            OctreeDriverProject* project = CurrentVoxelProject();
            if (project && project->GetIsAttached())
                client->UpdateAttachedShaderUniforms(text);
            else
                client->UpdateShaderUniforms(text);
        }
    }
    else
    {
        for (int c = 0; c < 4; ++c)
        {
            if (c >= channels)
            {
                m_averageIntensities[c] = -1.0f;
                continue;
            }
            double mean = 0.0;
            for (int b = 1; b < bins; ++b)
                mean += double(b) * fractions[size_t(c)][size_t(b)];
            m_averageIntensities[c] = float(mean);
        }
        for (glm::vec4& bin : m_histogram)
            for (int c = 0; c < 4; ++c)
                bin[c] = std::log2(100.0f * bin[c] + 1.0f) / std::log2(101.0f);
        m_isHistogramReady = true;
        m_createHistogram = false;
    }
    if (m_histogramFlag)
    {
        if (OctreeDriverProject* project = CurrentVoxelProject())
            project->UpdateMaskMVD(m_maskID, m_histogram);
        m_histogramFlag = false;
    }
}

void OctreeDriver::FinishColoc(size_t blocks)
{
    double s[3] = {0, 0, 0};
    for (size_t j = 0; j < blocks; ++j)
        for (int k = 0; k < 3; ++k)
            s[k] += double(m_colocCounters[j * 3 + size_t(k)]) * m_blockWeights[j];
    m_colocCoeff =
        glm::vec2(s[1] > 0 ? float(s[0] / s[1]) : 0.0f, s[2] > 0 ? float(s[0] / s[2]) : 0.0f);
    m_colocCounters.clear();
    m_calculateColoc = false;
    m_isColocReady = true;
}

void OctreeDriver::FinishCountVolume(size_t blocks, unsigned buffer)
{
    // The 256 KiB per block are reduced in the buffer's mapping: a CPU copy was allocated,
    // zeroed and filled first, which took longer than the reduction.
    auto& gl = OpenGL::Get();
    const size_t count = blocks * kMaskIds;
    gl.MemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    const void* mapped = gl.MapBufferRange(GL_SHADER_STORAGE_BUFFER, 0,
                                           GLsizeiptr(count * sizeof(uint32_t)), GL_MAP_READ_BIT);
    const std::vector<uint32_t> copy =
        mapped ? std::vector<uint32_t>() : ReadCounters(buffer, count);
    const uint32_t* counts = mapped ? static_cast<const uint32_t*>(mapped) : copy.data();
    std::vector<double> volumes(kMaskIds, 0.0);
    for (size_t j = 0; j < blocks; ++j)
        for (size_t id = 0; id < kMaskIds; ++id)
            if (const uint32_t n = counts[j * kMaskIds + id])
                volumes[id] += double(n) * m_blockWeights[j];
    if (mapped)
    {
        gl.UnmapBuffer(GL_SHADER_STORAGE_BUFFER);
        gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    }
    FinishMaskedVolumes(volumes);
}

void OctreeDriver::FinishMaskedVolumes(const std::vector<double>& volumes)
{
    m_maskedVolumes.assign(kMaskIds, 0.0f);
    for (size_t id = 0; id < kMaskIds && id < volumes.size(); ++id)
        m_maskedVolumes[id] = float(volumes[id]);
    if (OctreeDriverRoi* roi = CurrentRoiManager())
        roi->SetAreMenusDirty(true, true);
    if (OctreeDriverProject* project = CurrentVoxelProject())
        project->CreateStackForMaskMVD();
    m_countVolume = false;
}

namespace
{
unsigned CountingWorkers(size_t blocks)
{
    // The GL thread reads the blocks back meanwhile: one worker fewer than the cores.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    return unsigned(std::clamp<size_t>(blocks, 1, cores - 1));
}

// The voxel texture's level into `out`, rows padded to `alignment` bytes; the caller
// restores the packing (PackAlignment) once per pass.
void ReadLevel(VoxelTexture3D& texture, void* out, GLenum format, GLenum type, GLint alignment)
{
    auto& gl = OpenGL::Get();
    texture.Bind(0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
    gl.GetTexImage(GL_TEXTURE_3D, 0, format, type, out);
    texture.Unbind();
}

// Keeps the pass's packing alignment and gives it back at the end.
struct PackAlignment
{
    PackAlignment() { OpenGL::Get().GetIntegerv(GL_PACK_ALIGNMENT, &previous); }
    ~PackAlignment() { OpenGL::Get().PixelStorei(GL_PACK_ALIGNMENT, previous); }
    PackAlignment(const PackAlignment&) = delete;
    PackAlignment& operator=(const PackAlignment&) = delete;
    GLint previous = 4;
};

// The block's voxels into `raster` (of the texture's size and the type it was uploaded
// from): rows padded to 4 bytes, as a raster's.
void ReadVoxels(VoxelTexture3D& texture, Raster& raster, int channels, int bytes)
{
    static constexpr GLenum kFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    ReadLevel(texture, raster.GetData(), kFormats[std::clamp(channels, 1, 4) - 1],
              bytes == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, 4);
}

// A block mask's IDs into `ids`, whose memory is kept from block to block (a fresh
// buffer per block cost its zeroing and page faults on the GL thread); false without a
// mask texture.
bool ReadMaskIds(VoxelTexture3D& mask, std::vector<uint16_t>& ids)
{
    const glm::ivec3 size = mask.GetSize();
    if (!mask.texture || glm::any(glm::lessThanEqual(size, glm::ivec3(0))))
        return false;
    ids.resize(size_t(size.x) * size_t(size.y) * size_t(size.z));
    ReadLevel(mask, ids.data(), GL_RED, GL_UNSIGNED_SHORT, 2);
    return true;
}

OctreeDriverDetail::RegionTest BlockRegion(const glm::mat4& roi, const BlockBox& box,
                                           const BlockBox& volume)
{
    OctreeDriverDetail::RegionTest region;
    region.active = roi != glm::mat4(1.0f);
    region.inverse = roi;
    const glm::vec3 extent = volume.max - volume.min;
    region.bbMin = (box.min - volume.min) / extent;
    region.bbMax = (box.max - volume.min) / extent;
    return region;
}
} // namespace

bool OctreeDriver::StatisticsOnWorkers()
{
    if (m_statisticsDevice < 0)
    {
        m_statisticsDevice = IsSoftwareRenderer() ? 1 : 0;
        if (m_statisticsDevice == 1)
            VE_LOG_AT(LogLevel::Info, "The renderer rasterises in software: histograms and "
                                      "mask volumes are counted on the worker threads");
    }
    return m_statisticsDevice == 1;
}

bool OctreeDriver::CountHistogramOnWorkers(const std::vector<DrawBlock>& list,
                                           const BlockBox& volume, int channels, bool useMask)
{
    const ProjectIO::DataType type = m_project.GetDataType();
    if (type != ProjectIO::UINT8 && type != ProjectIO::UINT16)
        return false;
    const int bytes = type == ProjectIO::UINT16 ? 2 : 1;
    const Raster::DataType rasterType =
        ProjectIO::DataTypeAndChannelToRasterType(type, ProjectIO::Channels(channels));
    const int bins = m_histogramMode == 3 ? kIntensityBins : kHistogramBins;
    const PassValues values = GetPassValues(m_histogramMode != 0);
    const bool masked = useMask && m_histogramMode != 3;
    const glm::vec4 zoom = m_histogramMode == 1 ? m_autoWindowZoom : glm::vec4(1.0f);
    const OctreeDriverDetail::HistogramTable table = OctreeDriverDetail::MakeHistogramTable(
        channels, bins, bytes, values.thresholdLow, values.thresholdHigh, float(bins) * zoom);

    const size_t blocks = list.size();
    const size_t perBlock = size_t(channels) * size_t(bins);
    const size_t body = perBlock * blocks;
    m_statisticsCounters.assign(body + blocks, 0u);
    m_blockWeights.assign(blocks, 0.0f);
    const glm::vec3 voxels(m_blockSize);
    for (size_t i = 0; i < blocks; ++i)
    {
        const glm::vec3 size = list[i].box.max - list[i].box.min;
        m_blockWeights[i] = size.x / voxels.x * (size.y / voxels.y) * (size.z / voxels.z);
    }

    struct Held
    {
        Raster voxels;
        std::vector<uint16_t> mask;
        OctreeDriverDetail::BlockVoxels block;
        OctreeDriverDetail::RegionTest region;
    };
    const unsigned workers = CountingWorkers(blocks);
    const size_t inFlight = size_t(workers) * 2;
    std::vector<Held> held(std::min(inFlight, blocks));
    auto produce = [&](size_t i)
    {
        const DrawBlock& entry = list[i];
        Held& h = held[i % held.size()];
        VoxelTexture3D& texture = m_blockSlots[size_t(entry.block)].texture;
        const glm::ivec3 size = texture.GetSize();
        h.block = {};
        h.region = BlockRegion(values.roi, entry.box, volume);
        if (!texture.texture || glm::any(glm::lessThanEqual(size, glm::ivec3(0))))
            return;
        if (!h.voxels.Valid() || h.voxels.GetSize() != size)
            h.voxels = Raster::ConstructEmpty(rasterType, size);
        ReadVoxels(texture, h.voxels, channels, bytes);
        h.block.data = h.voxels.GetData();
        h.block.size = size;
        if (masked && entry.block < MaskNodeCount() && !m_ignoreMaskOctree)
        {
            BindBlockMask(entry.block);
            VoxelTexture3D& mask = m_maskNodes[size_t(entry.block)];
            mask.Unbind();
            if (ReadMaskIds(mask, h.mask))
            {
                h.block.mask = h.mask.data();
                h.block.maskSize = mask.GetSize();
            }
        }
    };
    auto consume = [&](size_t i, unsigned)
    {
        const Held& h = held[i % held.size()];
        OctreeDriverDetail::CountHistogram(table, h.block, h.region, masked, uint16_t(m_maskID),
                                           m_statisticsCounters.data() + i * perBlock,
                                           m_statisticsCounters.data() + body + i);
    };
    // The compute passes' writes to the masks show in what is read back.
    OpenGL::Get().MemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    {
        const PackAlignment packing;
        OctreeDriverDetail::PipelineOverWorkers(blocks, workers, held.size(), produce, consume);
    }
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
    FinishHistogram(channels, bins, blocks);
    m_blockWeights.clear();
    return true;
}

bool OctreeDriver::CountVolumesOnWorkers(const std::vector<DrawBlock>& list, const BlockBox& volume)
{
    const size_t blocks = list.size();
    m_blockWeights.assign(blocks, 0.0f);
    const glm::vec3 voxels(m_blockSize);
    for (size_t i = 0; i < blocks; ++i)
    {
        const glm::vec3 size = list[i].box.max - list[i].box.min;
        m_blockWeights[i] = size.x / voxels.x * (size.y / voxels.y) * (size.z / voxels.z);
    }
    const glm::mat4 roi = GetPassValues(false).roi;
    struct Held
    {
        std::vector<uint16_t> mask;
        OctreeDriverDetail::BlockVoxels block;
        OctreeDriverDetail::RegionTest region;
    };
    const unsigned workers = CountingWorkers(blocks);
    std::vector<Held> held(std::min(size_t(workers) * 2, blocks));
    std::vector<std::vector<std::pair<uint16_t, uint32_t>>> met(blocks);
    std::vector<std::vector<uint32_t>> scratch(workers, std::vector<uint32_t>(kMaskIds, 0u));
    auto produce = [&](size_t i)
    {
        const DrawBlock& entry = list[i];
        Held& h = held[i % held.size()];
        h.block = {};
        h.block.size = m_blockSlots[size_t(entry.block)].texture.GetSize();
        h.region = BlockRegion(roi, entry.box, volume);
        if (entry.block < MaskNodeCount() && !m_ignoreMaskOctree)
        {
            BindBlockMask(entry.block);
            VoxelTexture3D& mask = m_maskNodes[size_t(entry.block)];
            mask.Unbind();
            if (ReadMaskIds(mask, h.mask))
            {
                h.block.mask = h.mask.data();
                h.block.maskSize = mask.GetSize();
            }
        }
    };
    auto consume = [&](size_t i, unsigned worker)
    {
        const Held& h = held[i % held.size()];
        met[i] = OctreeDriverDetail::CountMaskIds(h.block, h.region, scratch[worker].data());
    };
    // The compute passes' writes to the masks show in what is read back.
    OpenGL::Get().MemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    {
        const PackAlignment packing;
        OctreeDriverDetail::PipelineOverWorkers(blocks, workers, held.size(), produce, consume);
    }
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
    // Summed block by block, as the compute pass's counters are: the same volumes.
    std::vector<double> volumes(kMaskIds, 0.0);
    for (size_t j = 0; j < blocks; ++j)
        for (const auto& [id, n] : met[j])
            volumes[id] += double(n) * m_blockWeights[j];
    m_blockWeights.clear();
    FinishMaskedVolumes(volumes);
    return true;
}

void OctreeDriver::RunIntenVsDisChunks(Qe::Shader& program, const glm::ivec2& planeRes,
                                       const std::function<void()>& dispatchBlocks)
{
    const size_t rows = size_t(std::max(planeRes.y, 0));
    const size_t columns = size_t(std::max(planeRes.x, 0));
    const size_t intervals = size_t(std::max(m_distanceIntervalCount, 0));
    const size_t perRow = columns * intervals * 3;
    // Per ray and step: summed intensity, samples that show, samples.
    std::vector<std::vector<float>> sums(rows * columns, std::vector<float>(intervals)),
        shown = sums, counts = sums;
    if (perRow > 0)
    {
        // The counters of all rays would take rays x steps x 12 bytes (hundreds of MB for a
        // fine grid): the rays are counted a band of rows at a time.
        const size_t band = std::max<size_t>(1, kMaxIntenVsDisCounterBytes / (perRow * 4));
        for (size_t first = 0; first < rows; first += band)
        {
            const size_t bandRows = std::min(band, rows - first);
            const size_t counters = bandRows * perRow;
            const GLuint buffer = MakeCounterBuffer(counters, kIntenVsDisBinding);
            program.Use();
            IntUniform(program, "u_rayFirst", int(first * columns));
            IntUniform(program, "u_rayCount", int(bandRows * columns));
            dispatchBlocks();
            const std::vector<uint32_t> values = ReadCounters(buffer, counters);
            auto& gl = OpenGL::Get();
            gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, kIntenVsDisBinding, 0);
            gl.DeleteBuffers(1, &buffer);
            for (size_t r = 0; r < bandRows * columns; ++r)
                for (size_t k = 0; k < intervals; ++k)
                {
                    // The shader counts intervals from the end face; steps run from the
                    // start face.
                    const size_t step = intervals - 1 - k;
                    const size_t base = 3 * (r * intervals + k);
                    const size_t ray = first * columns + r;
                    sums[ray][step] = float(values[base]);
                    counts[ray][step] = float(values[base + 1]);
                    shown[ray][step] = float(values[base + 2]);
                }
        }
    }
    if (RayCaster* caster = CurrentRayCaster())
        caster->ProcessRayProfiles(sums, shown, counts);
}
