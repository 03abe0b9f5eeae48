#include "foundation/voxels/autoannotation/autocounting/PeakClimber.h"

#include "foundation/voxels/autoannotation/autocounting/detail/GpuSteps.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderUniforms.h"

#include <algorithm>
#include <glm/common.hpp>

using namespace AutoCountingGpu;

namespace
{
// The GPU climbers' window never reaches farther than this many voxels from them.
const glm::ivec3 kGpuWindowLimit(10);
constexpr int kMaxSteps = 200;

// The centre of the voxel in world units: tile voxels are scaled node voxels, and the
// tile's centre lies half its size from its first voxel's corner.
glm::vec3 VoxelCentre(const glm::ivec3& voxel, const glm::ivec3& size, const glm::vec3& scale,
                      const glm::vec3& voxelSize, const glm::vec3& centre)
{
    return (glm::vec3(voxel) + 0.5f - glm::vec3(size) * 0.5f) * voxelSize * scale + centre;
}
} // namespace

PeakClimber::PeakClimber(const glm::vec3& voxelSize, const glm::vec3& kernelSize)
    : m_voxelSize(voxelSize), m_kernelSize(kernelSize)
{
}

void PeakClimber::SetInputs(std::shared_ptr<VoxelTexture3D> texture, std::shared_ptr<Raster> raster,
                            const glm::vec3& tileCentre, const glm::vec3& scale)
{
    m_texture = std::move(texture);
    m_raster = std::move(raster);
    m_tileCentre = tileCentre;
    m_scale = scale;
}

glm::ivec3 PeakClimber::Spacing(const glm::vec3& kernel, const glm::vec3& scale)
{
    glm::ivec3 spacing(1);
    for (int a = 0; a < 3; ++a)
        spacing[a] =
            scale[a] > 0.0f ? std::max(int(std::max(kernel[a], scale[a]) / scale[a]), 1) : 1;
    return spacing;
}

float PeakClimber::MergeRadius() const
{
    return m_kernelSize.x * m_voxelSize.x;
}

float PeakClimber::GetProgress() const
{
    const uint64_t total = m_progressTotal.load();
    return float(m_progressDone.load()) * 0.2f / float(total ? total : 1) + m_progressBase.load();
}

std::vector<glm::vec3> PeakClimber::ClimbOnCpu(const Raster& raster, const glm::vec3& tileCentre,
                                               const glm::vec3& scale) const
{
    return Climb(raster, tileCentre, scale, Spacing(m_kernelSize, scale), false);
}

std::vector<glm::vec3> PeakClimber::ClimbOnCpuAsOnGpu()
{
    if (!m_raster || !m_raster->Valid())
        return MergePoints({});
    const glm::ivec3 spacing = Spacing(m_kernelSize, m_scale);
    return MergePoints(
        Climb(*m_raster, m_tileCentre, m_scale, glm::min(spacing, kGpuWindowLimit), true));
}

std::vector<glm::vec3> PeakClimber::Climb(const Raster& raster, const glm::vec3& tileCentre,
                                          const glm::vec3& scale, const glm::ivec3& reach,
                                          bool zOutermost) const
{
    std::vector<glm::vec3> points;
    if (!raster.Valid() || raster.GetBytesPerVoxel() != 1)
        return points;
    const glm::ivec3 s = raster.GetSize();
    const glm::ivec3 spacing = Spacing(m_kernelSize, scale);
    const uint8_t* data = raster.GetData();
    const uint64_t row = raster.GetScanLineSizeAligned();
    const uint64_t plane = row * uint64_t(s.y);
    const auto at = [&](const glm::ivec3& v)
    { return data[uint64_t(v.z) * plane + uint64_t(v.y) * row + uint64_t(v.x)]; };

    // Seeds in x-outermost order, or in z-outermost order as the GPU's result is read back.
    const glm::ivec3 seeds = (s + spacing - 1) / spacing;
    const int64_t seedCount = int64_t(seeds.x) * seeds.y * seeds.z;
    for (int64_t i = 0; i < seedCount; ++i)
    {
        glm::ivec3 c;
        if (zOutermost)
            c = glm::ivec3(int(i % seeds.x), int(i / seeds.x % seeds.y),
                           int(i / (int64_t(seeds.x) * seeds.y)));
        else
            c = glm::ivec3(int(i / (int64_t(seeds.y) * seeds.z)), int(i / seeds.z % seeds.y),
                           int(i % seeds.z));
        glm::ivec3 p = c * spacing, q = p;
        for (int step = 0;; ++step)
        {
            const glm::ivec3 lo = glm::max(p - reach, glm::ivec3(0));
            const glm::ivec3 hi = glm::min(p + reach + 1, s);
            int best = 0;
            int64_t count = 0;
            glm::i64vec3 sum(0);
            for (int z = lo.z; z < hi.z; ++z)
                for (int y = lo.y; y < hi.y; ++y)
                {
                    const uint8_t* line = data + uint64_t(z) * plane + uint64_t(y) * row;
                    for (int x = lo.x; x < hi.x; ++x)
                    {
                        const int v = line[x];
                        if (v < best)
                            continue;
                        if (v > best)
                        {
                            best = v;
                            count = 0;
                            sum = glm::i64vec3(0);
                        }
                        ++count;
                        sum += glm::i64vec3(x, y, z);
                    }
                }
            // The rounded mean, in integers: exactly what the float mean rounds to
            // for windows of this size.
            q = glm::ivec3((sum * int64_t(2) + count) / (count * 2));
            if (q == p || step >= kMaxSteps)
                break;
            p = q;
        }
        if (at(q) >= 128)
            points.push_back(VoxelCentre(q, s, scale, m_voxelSize, tileCentre));
    }
    return points;
}

std::vector<glm::vec3> PeakClimber::ClimbOnGpu()
{
    if (!m_texture || !m_raster || !m_raster->Valid())
        return MergePoints({});
    const glm::ivec3 s = m_raster->GetSize();
    const glm::ivec3 stride = Spacing(m_kernelSize, m_scale);
    // One climber per seed of the CPU rule: the last, partial row of seeds included.
    const glm::ivec3 r = (s + stride - 1) / stride;
    Qe::Shader* program = UseProgram("Climber.cs");
    if (!program)
        return MergePoints({});
    std::shared_ptr<VoxelTexture3D> result = ZeroTexture(Raster::RGBA16, r);
    m_texture->Bind(kSamplerUnit);
    BindImage(1, *result, GL_WRITE_ONLY, GL_RGBA16);
    const Qe::Shader& p = *program;
    ShaderUniforms::SetInt(p, "u_voxels", kSamplerUnit);
    ShaderUniforms::SetIVec3(p, "u_resultSize", r);
    ShaderUniforms::SetIVec3(p, "u_climberSpacingStride", stride);
    ShaderUniforms::SetIVec3(p, "u_kernelSize", kGpuWindowLimit);
    ShaderUniforms::SetIVec3(p, "inRasterSize", s);
    // The field has one channel, whichever channel of the volume was smoothed into it.
    ShaderUniforms::SetInt(p, "u_channel", 0);
    Dispatch(r + 1);
    m_texture->Unbind();
    UnbindImage(1, GL_RGBA16);

    Raster ends = Raster::ConstructEmpty(Raster::RGBA16, r);
    ReadBack(*result, GL_RGBA, GL_UNSIGNED_SHORT, ends);
    std::vector<glm::vec3> points;
    for (int z = 0; z < r.z; ++z)
        for (int y = 0; y < r.y; ++y)
        {
            const auto* texel = reinterpret_cast<const uint16_t*>(ends.GetScanLinePtr(y, z, true));
            for (int x = 0; x < r.x; ++x, texel += 4)
                if (texel[3] != 0)
                    points.push_back(VoxelCentre(glm::ivec3(texel[0], texel[1], texel[2]), s,
                                                 m_scale, m_voxelSize, m_tileCentre));
        }
    return MergePoints(points);
}
