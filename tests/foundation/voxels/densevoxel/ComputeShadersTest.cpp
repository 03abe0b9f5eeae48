#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "qeframework/qegl/GLChecks.h"
#include "support/gl/VolumeGLScene.h"

#include <algorithm>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <map>

// The compute programs of the analysis and mask passes, each run once on a tiny input.
namespace
{
class ComputeShadersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        m_dvr.Init(10, 10);
    }
    void TearDown() override
    {
        for (unsigned buffer : m_buffers)
            OpenGL::Get().DeleteBuffers(1, &buffer);
        EXPECT_FALSE(CheckGLErrors(true));
    }

    void Use(Qe::Shader* program)
    {
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->IsValid()) << program->GetName();
        program->Use();
        m_program = program;
    }
    void Int(const char* name, int v) { OpenGL::Get().Uniform1i(Location(name), v); }
    void UInt(const char* name, unsigned v) { OpenGL::Get().Uniform1ui(Location(name), v); }
    void Float(const char* name, float v) { OpenGL::Get().Uniform1f(Location(name), v); }
    void Vec2(const char* name, glm::vec2 v) { OpenGL::Get().Uniform2fv(Location(name), 1, &v[0]); }
    void Vec3(const char* name, glm::vec3 v) { OpenGL::Get().Uniform3fv(Location(name), 1, &v[0]); }
    void Vec4(const char* name, glm::vec4 v) { OpenGL::Get().Uniform4fv(Location(name), 1, &v[0]); }
    void IVec3(const char* name, glm::ivec3 v)
    {
        OpenGL::Get().Uniform3iv(Location(name), 1, &v[0]);
    }
    void Mat4(const char* name, const glm::mat4& m)
    {
        OpenGL::Get().UniformMatrix4fv(Location(name), 1, GL_FALSE, &m[0][0]);
    }
    // The block is the whole volume, and the region too.
    void WholeVolume()
    {
        Mat4("u_roiITransform", glm::mat4(1.0f));
        Vec3("u_bbMin", glm::vec3(0));
        Vec3("u_bbMax", glm::vec3(1));
    }
    int Location(const char* name)
    {
        const int location = m_program->GetUniform(name).location;
        EXPECT_NE(location, -1) << name;
        return location;
    }

    void Counters(unsigned binding, size_t count)
    {
        auto& gl = OpenGL::Get();
        unsigned buffer = 0;
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
        const std::vector<uint32_t> zeros(count, 0u);
        gl.BufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(count * 4), zeros.data(),
                      GL_DYNAMIC_READ);
        gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer);
        m_buffers.push_back(buffer);
    }
    std::vector<uint32_t> ReadCounters(size_t count)
    {
        auto& gl = OpenGL::Get();
        gl.MemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
        std::vector<uint32_t> values(count);
        gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, m_buffers.back());
        gl.GetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(count * 4), values.data());
        return values;
    }
    void Dispatch(glm::ivec3 voxels)
    {
        OpenGL::Get().DispatchCompute(GLuint((voxels.x + 3) / 4), GLuint((voxels.y + 3) / 4),
                                      GLuint((voxels.z + 3) / 4));
        OpenGL::Get().MemoryBarrier(GL_ALL_BARRIER_BITS);
    }
    // The histogram and count programs, as the statistics pass dispatches them.
    void DispatchCounting(glm::ivec3 voxels)
    {
        const glm::ivec3 groups = DenseVoxelRenderer::CountingGroups(voxels);
        OpenGL::Get().DispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
        OpenGL::Get().MemoryBarrier(GL_ALL_BARRIER_BITS);
    }

    // The image unit the per-ID program reads its mask from.
    static constexpr int kCountMaskUnit = 3;
    // A 16-bit mask texture bound as an unsigned image.
    static void BindImage(VoxelTexture3D& texture, int unit, GLenum access, GLenum format)
    {
        OpenGL::Get().BindImageTexture(GLuint(unit), texture.GetTextureID(), 0, GL_TRUE, 0, access,
                                       format);
    }
    static std::vector<uint16_t> ReadMask(VoxelTexture3D& texture)
    {
        const glm::ivec3 s = texture.GetSize();
        std::vector<uint16_t> ids(size_t(s.x) * s.y * s.z);
        texture.Bind(0);
        OpenGL::Get().GetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_SHORT, ids.data());
        texture.Unbind();
        return ids;
    }
    static VoxelTexture3D MaskOf(glm::ivec3 size, const std::map<int, uint16_t>& ids)
    {
        Raster raster = Raster::ConstructEmpty(Raster::R16, size);
        for (const auto& [index, id] : ids)
            std::memcpy(raster.GetData() + index * 2, &id, 2);
        VoxelTexture3D texture;
        texture.Upload(raster);
        return texture;
    }

    VeTest::VolumeGLScene m_scene;
    DenseVoxelRenderer m_dvr;
    Qe::Shader* m_program = nullptr;
    std::vector<unsigned> m_buffers;
};

// 4 x 4 x 4 voxels of one channel: value v(i) = i * 4 for voxel i (0 .. 252).
Raster Ramp(Raster::DataType type = Raster::R8)
{
    Raster raster = Raster::ConstructEmpty(type, glm::ivec3(4));
    const int channels = int(Raster::GetBytesPerVoxel(type));
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < channels; ++c)
            raster.GetData()[i * channels + c] = uint8_t(c == 0 ? i * 4 : 255 - i * 4);
    return raster;
}
} // namespace

TEST_F(ComputeShadersTest, EveryProgramCompiles)
{
    for (Qe::Shader* program :
         {m_dvr.GetMaskProgram(), m_dvr.GetCountProgram(), m_dvr.GetHistogramProgram(),
          m_dvr.GetColocalProgram(), m_dvr.GetIntenVsDisProgram(), m_dvr.GetDilateProgram(),
          m_dvr.GetMaskOctreeProgram(), ShaderCache::Instance().GetComputeProgram("Upsample.cs")})
    {
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsValid()) << program->GetName();
    }
    EXPECT_FALSE(m_dvr.GetMaskTexture().HasData());
}

TEST_F(ComputeShadersTest, HistogramCountsVisibleVoxelsPerBin)
{
    VoxelTexture3D voxels;
    voxels.Upload(Ramp(Raster::RG8));
    voxels.Bind(0);
    Use(m_dvr.GetHistogramProgram());
    const int bins = 4, channels = 2, blocks = 2;
    Counters(4, size_t(blocks * channels * bins + blocks));
    Int("u_voxels", 0);
    Int("u_channelCount", channels);
    Int("u_resolution", bins);
    // Bins per unit of normalised value: the whole range spread over the bins.
    Vec4("u_binScale", glm::vec4(float(bins)));
    UInt("u_offset", unsigned(blocks * channels * bins));
    Int("u_listItem", 1);
    Int("u_useMask", 0);
    WholeVolume();
    Vec4("u_threshold_low", glm::vec4(0.25f, 0.0f, 0.0f, 0.0f));
    Vec4("u_threshold_high", glm::vec4(1.0f));
    DispatchCounting(glm::ivec3(4));
    const std::vector<uint32_t> c = ReadCounters(size_t(blocks * channels * bins + blocks));
    const size_t base = size_t(1 * channels * bins);
    // Channel 0: values 0 .. 252 in steps of 4; below 0.25 (64/255 -> 16 voxels) hidden.
    EXPECT_EQ((std::vector<uint32_t>(c.begin() + base, c.begin() + base + 4)),
              (std::vector<uint32_t>{0, 16, 16, 16}));
    EXPECT_EQ((std::vector<uint32_t>(c.begin() + base + 4, c.begin() + base + 8)),
              (std::vector<uint32_t>{16, 16, 16, 16}));
    EXPECT_EQ(c[size_t(blocks * channels * bins + 1)], 16u); // voxels of channel 0 below it
    EXPECT_EQ(c[0], 0u);                                     // block 0 untouched
}

TEST_F(ComputeShadersTest, ColocalisationAndPerIdCounts)
{
    VoxelTexture3D voxels;
    voxels.Upload(Ramp(Raster::RG8));
    voxels.Bind(0);
    Use(m_dvr.GetColocalProgram());
    Counters(2, 3);
    Int("u_voxels", 0);
    Int("u_chn1", 0);
    Int("u_chn2", 1);
    Int("u_listItem", 0);
    WholeVolume();
    Vec4("u_intensity", glm::vec4(1.0f));
    Vec4("u_contrast", glm::vec4(1.0f));
    Vec4("u_threshold_low", glm::vec4(0.5f));
    Vec4("u_threshold_high", glm::vec4(1.0f));
    Vec4("u_window_low", glm::vec4(0.0f));
    Vec4("u_window_high", glm::vec4(1.0f));
    Dispatch(glm::ivec3(4));
    // Channel 0 rises, channel 1 falls: each shows on half the block, both on one voxel.
    const std::vector<uint32_t> coloc = ReadCounters(3);
    EXPECT_EQ(coloc[1], 32u);
    EXPECT_EQ(coloc[2], 32u);
    EXPECT_EQ(coloc[0], 0u);

    VoxelTexture3D mask = MaskOf(glm::ivec3(4), {{0, 7}, {1, 7}, {63, 9}});
    BindImage(mask, kCountMaskUnit, GL_READ_ONLY, GL_R16UI);
    voxels.Bind(0);
    Use(m_dvr.GetCountProgram());
    Counters(3, 2 * 65536);
    Int("u_voxels", 0);
    Int("u_listItem", 1);
    WholeVolume();
    DispatchCounting(glm::ivec3(4));
    const std::vector<uint32_t> counts = ReadCounters(2 * 65536);
    EXPECT_EQ(counts[65536 + 7], 2u);
    EXPECT_EQ(counts[65536 + 9], 1u);
    EXPECT_EQ(counts[65536 + 0], 61u);
    EXPECT_EQ(counts[7], 0u);
}

// A block of several work groups, partial along every axis, against a count on the CPU:
// the histogram in shared bins (two 8-bit channels) and in the buffer (the 65536 bins of
// 16-bit values), and the per-ID count of IDs below and above the shared counters, more
// distinct ones than the shared table holds, with a region and with a mask coarser than
// the block.
TEST_F(ComputeShadersTest, CountsOverSeveralGroupsMatchACpuCount)
{
    const glm::ivec3 size(20, 12, 70);
    const int voxelCount = size.x * size.y * size.z;
    uint32_t state = 12345u;
    auto next = [&]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // Only voxels of x <= 9 lie in this region: x is halved into it.
    const glm::mat4 region = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 1.0f, 1.0f));
    auto inRegion = [](int x) { return x <= 9; };

    Raster pairs = Raster::ConstructEmpty(Raster::RG8, size);
    for (int i = 0; i < voxelCount * 2; ++i)
        pairs.GetData()[i] = uint8_t(next() % 256u);
    VoxelTexture3D voxels;
    voxels.Upload(pairs);
    voxels.Bind(0);
    Use(m_dvr.GetHistogramProgram());
    const int bins = 256, channels = 2;
    const size_t body = size_t(2 * channels * bins);
    Counters(4, body + 2);
    Int("u_voxels", 0);
    Int("u_channelCount", channels);
    Int("u_resolution", bins);
    Vec4("u_binScale", glm::vec4(float(bins)));
    UInt("u_offset", unsigned(body));
    Int("u_listItem", 1);
    Int("u_useMask", 0);
    Mat4("u_roiITransform", region);
    Vec3("u_bbMin", glm::vec3(0));
    Vec3("u_bbMax", glm::vec3(1));
    Vec4("u_threshold_low", glm::vec4(0.1f, 0.0f, 0.0f, 0.0f));
    Vec4("u_threshold_high", glm::vec4(1.0f, 0.9f, 1.0f, 1.0f));
    DispatchCounting(size);
    std::vector<uint32_t> expected(body + 2, 0u);
    for (int i = 0; i < voxelCount; ++i)
    {
        if (!inRegion(i % size.x))
            continue;
        for (int c = 0; c < channels; ++c)
        {
            const int raw = pairs.GetData()[i * 2 + c];
            const float v = float(raw) / 255.0f;
            if ((c == 0 && v >= 0.1f) || (c == 1 && v <= 0.9f))
                ++expected[size_t(channels * bins + c * bins +
                                  std::min(raw * bins / 255, bins - 1))];
        }
        if (float(pairs.GetData()[i * 2]) / 255.0f < 0.1f)
            ++expected[body + 1];
    }
    EXPECT_EQ(ReadCounters(body + 2), expected);

    Raster wide = Raster::ConstructEmpty(Raster::R16, size);
    std::vector<uint16_t> values(static_cast<size_t>(voxelCount));
    for (uint16_t& v : values)
        v = uint16_t(next() % 3000u * 21u);
    std::memcpy(wide.GetData(), values.data(), values.size() * 2);
    VoxelTexture3D sixteen;
    sixteen.Upload(wide);
    sixteen.Bind(0);
    Counters(4, 65536 + 1);
    Int("u_channelCount", 1);
    Int("u_resolution", 65536);
    UInt("u_offset", 65536u);
    Int("u_listItem", 0);
    WholeVolume();
    Vec4("u_threshold_low", glm::vec4(0.0f));
    Vec4("u_threshold_high", glm::vec4(1.0f));
    DispatchCounting(size);
    std::vector<uint32_t> list(65536 + 1, 0u);
    for (uint16_t v : values)
        ++list[v];
    EXPECT_EQ(ReadCounters(65536 + 1), list);

    // IDs: mostly a few small ones, then a run of 3000 distinct large ones.
    std::vector<uint16_t> ids(static_cast<size_t>(voxelCount));
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = i % 7 == 3 ? uint16_t(1024 + next() % 3000u) : uint16_t(next() % 3u * 450u);
    Raster idRaster = Raster::ConstructEmpty(Raster::R16, size);
    std::memcpy(idRaster.GetData(), ids.data(), ids.size() * 2);
    VoxelTexture3D mask;
    mask.Upload(idRaster);
    const glm::ivec3 coarseSize(10, 6, 35);
    std::vector<uint16_t> coarseIds(size_t(coarseSize.x * coarseSize.y * coarseSize.z));
    for (size_t i = 0; i < coarseIds.size(); ++i)
        coarseIds[i] = ids[i * 5];
    Raster coarseRaster = Raster::ConstructEmpty(Raster::R16, coarseSize);
    std::memcpy(coarseRaster.GetData(), coarseIds.data(), coarseIds.size() * 2);
    VoxelTexture3D coarse;
    coarse.Upload(coarseRaster);
    sixteen.Bind(0);
    Use(m_dvr.GetCountProgram());
    Int("u_voxels", 0);
    Int("u_listItem", 1);
    Vec3("u_bbMin", glm::vec3(0));
    Vec3("u_bbMax", glm::vec3(1));
    for (const bool fine : {true, false})
    {
        SCOPED_TRACE(fine ? "mask of the block's size" : "coarser mask");
        BindImage(fine ? mask : coarse, kCountMaskUnit, GL_READ_ONLY, GL_R16UI);
        Mat4("u_roiITransform", region);
        Counters(3, 2 * 65536);
        DispatchCounting(size);
        std::vector<uint32_t> perId(2 * 65536, 0u);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                {
                    if (!inRegion(x))
                        continue;
                    const glm::ivec3 m =
                        fine ? glm::ivec3(x, y, z)
                             : glm::min(glm::ivec3(x, y, z) * coarseSize / size, coarseSize - 1);
                    const uint16_t id =
                        fine ? ids[size_t((z * size.y + y) * size.x + x)]
                             : coarseIds[size_t((m.z * coarseSize.y + m.y) * coarseSize.x + m.x)];
                    ++perId[65536 + size_t(id)];
                }
        EXPECT_EQ(ReadCounters(2 * 65536), perId);
    }
}

// Labels and values constant over slabs that cross the work groups' edges (y = 8, z = 32
// and 64) and the runs each invocation walks, and beyond z = 40 noise of more labels and
// bins than an invocation holds at once, without a region: the per-ID count, and the
// histogram of the voxels of one label.
TEST_F(ComputeShadersTest, SlabsAndNoiseAcrossGroupsMatchACpuCount)
{
    const glm::ivec3 size(20, 12, 70);
    const int voxelCount = size.x * size.y * size.z;
    std::vector<uint16_t> ids(static_cast<size_t>(voxelCount));
    std::vector<uint16_t> values(static_cast<size_t>(voxelCount));
    const uint16_t labels[] = {0, 3, 450, 1023, 1024, 7000};
    uint32_t state = 99u;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const size_t i = size_t((z * size.y + y) * size.x + x);
                state = state * 1664525u + 1013904223u;
                const bool noise = z >= 40;
                ids[i] = noise && state >> 30 != 0 ? uint16_t(state >> 16) % 2000u
                                                   : labels[(x / 7 + y / 5 + z / 9) % 6];
                values[i] = noise ? uint16_t(state >> 8)
                                  : uint16_t(((x / 4 + 3 * y / 7 + z / 11) % 40) * 1600);
            }
    // The histogram counts the voxels of label 450: some of them in the noise too.
    for (size_t i = size_t(40 * size.y * size.x); i < ids.size(); i += 3)
        ids[i] = 450;
    Raster idRaster = Raster::ConstructEmpty(Raster::R16, size);
    std::memcpy(idRaster.GetData(), ids.data(), ids.size() * 2);
    Raster valueRaster = Raster::ConstructEmpty(Raster::R16, size);
    std::memcpy(valueRaster.GetData(), values.data(), values.size() * 2);
    VoxelTexture3D mask, voxels;
    mask.Upload(idRaster);
    voxels.Upload(valueRaster);
    voxels.Bind(0);
    mask.Bind(6);

    BindImage(mask, kCountMaskUnit, GL_READ_ONLY, GL_R16UI);
    Use(m_dvr.GetCountProgram());
    Counters(3, 65536);
    Int("u_voxels", 0);
    Int("u_listItem", 0);
    WholeVolume();
    DispatchCounting(size);
    std::vector<uint32_t> perId(65536, 0u);
    for (uint16_t id : ids)
        ++perId[id];
    EXPECT_EQ(ReadCounters(65536), perId);

    Use(m_dvr.GetHistogramProgram());
    const int bins = 256;
    Counters(4, bins + 1);
    Int("u_voxels", 0);
    Int("u_mask", 6);
    Int("u_channelCount", 1);
    Int("u_resolution", bins);
    Vec4("u_binScale", glm::vec4(float(bins)));
    UInt("u_offset", unsigned(bins));
    Int("u_listItem", 0);
    Int("u_useMask", 1);
    UInt("u_maskID", 450u);
    WholeVolume();
    Vec4("u_threshold_low", glm::vec4(0.05f));
    Vec4("u_threshold_high", glm::vec4(1.0f));
    DispatchCounting(size);
    std::vector<uint32_t> expected(bins + 1, 0u);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (ids[i] != 450u)
            continue;
        const float v = float(values[i]) / 65535.0f;
        if (v < 0.05f)
            ++expected[size_t(bins)];
        else
            ++expected[std::min(size_t(v * float(bins)), size_t(bins - 1))];
    }
    EXPECT_EQ(ReadCounters(bins + 1), expected);
    mask.Unbind();
    voxels.Unbind();
}

TEST_F(ComputeShadersTest, IntensityAgainstDistance)
{
    Raster full = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4));
    std::memset(full.GetData(), 255, full.GetDataSize());
    VoxelTexture3D voxels;
    voxels.Upload(full);
    voxels.Bind(0);
    Use(m_dvr.GetIntenVsDisProgram());
    const size_t count = 2 * 2 * 2 * 3;
    Counters(1, count);
    Int("u_voxels", 0);
    Int("u_disIntervalCount", 2);
    Mat4("u_boxITransform", glm::mat4(1.0f));
    Vec3("u_objectDimensions", glm::vec3(1.0f));
    Vec2("u_planeRes", glm::vec2(2.0f));
    Vec4("u_weights", glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    UInt("u_voxelWeight", 3u);
    Vec3("u_bbMin", glm::vec3(0));
    Vec3("u_bbMax", glm::vec3(1));
    Vec4("u_threshold_low", glm::vec4(0.5f));
    Vec4("u_threshold_high", glm::vec4(1.0f));
    Int("u_rayFirst", 0);
    Int("u_rayCount", 4);
    Dispatch(glm::ivec3(4));
    // Every ray of the 2 x 2 plane, every interval: 8 voxels of full intensity.
    const std::vector<uint32_t> c = ReadCounters(count);
    for (size_t cell = 0; cell < 8; ++cell)
    {
        EXPECT_EQ(c[cell * 3], 8u * 255u * 3u) << cell;
        EXPECT_EQ(c[cell * 3 + 1], 8u * 3u);
        EXPECT_EQ(c[cell * 3 + 2], 8u * 3u);
    }
    // A band of the rays 2 and 3 counts them from the buffer's start and nothing else.
    Counters(1, count);
    Int("u_rayFirst", 2);
    Int("u_rayCount", 2);
    Dispatch(glm::ivec3(4));
    const std::vector<uint32_t> band = ReadCounters(count);
    for (size_t cell = 0; cell < 8; ++cell)
    {
        EXPECT_EQ(band[cell * 3 + 1], cell < 4 ? 8u * 3u : 0u) << cell;
    }
}

TEST_F(ComputeShadersTest, DilationAndUpSampling)
{
    const glm::ivec3 size(4);
    VoxelTexture3D source = MaskOf(size, {{1 + 4 + 16, 7}}); // voxel (1, 1, 1)
    VoxelTexture3D target = MaskOf(size, {});
    VoxelTexture3D voxels;
    voxels.Upload(Ramp());
    voxels.Bind(0);
    source.Bind(6);
    Use(m_dvr.GetDilateProgram());
    Int("u_voxels", 0);
    Int("u_mask", 6);
    Int("u_channel", 0);
    Vec2("u_thresholds", glm::vec2(0.0f, 1.0f));
    BindImage(target, 0, GL_WRITE_ONLY, GL_R16UI);
    Dispatch(size);
    const std::vector<uint16_t> dilated = ReadMask(target);
    const auto at = [](int x, int y, int z) { return size_t(x + 4 * y + 16 * z); };
    EXPECT_EQ(dilated[at(1, 1, 1)], 7);
    EXPECT_EQ(dilated[at(2, 1, 1)], 7);
    EXPECT_EQ(dilated[at(1, 1, 0)], 7);
    EXPECT_EQ(dilated[at(2, 2, 1)], 0); // a diagonal neighbour is not a face neighbour
    source.Unbind();

    // The octant (1, 0, 0) of a source whose voxel (2, 0, 0) holds 5 fills the target.
    VoxelTexture3D ancestor = MaskOf(size, {{2, 5}, {3, 6}});
    VoxelTexture3D child = MaskOf(size, {});
    Use(ShaderCache::Instance().GetComputeProgram("Upsample.cs"));
    BindImage(ancestor, 0, GL_READ_ONLY, GL_R16UI);
    BindImage(child, 1, GL_WRITE_ONLY, GL_R16UI);
    Vec3("u_bbMin", glm::vec3(0.5f, 0.0f, 0.0f));
    Vec3("u_bbMax", glm::vec3(1.0f, 0.5f, 0.5f));
    Dispatch(size);
    const std::vector<uint16_t> up = ReadMask(child);
    EXPECT_EQ(up[at(0, 0, 0)], 5);
    EXPECT_EQ(up[at(1, 1, 1)], 5);
    EXPECT_EQ(up[at(2, 0, 0)], 6);
    EXPECT_EQ(up[at(3, 3, 3)], 0);
}

TEST_F(ComputeShadersTest, MaskOctreeBrushProbeClearMergeAndDownSampling)
{
    const glm::ivec3 size(8);
    VoxelTexture3D mask = MaskOf(size, {});
    VoxelTexture3D voxels;
    Raster bright = Raster::ConstructEmpty(Raster::R8, size);
    std::memset(bright.GetData(), 200, bright.GetDataSize());
    voxels.Upload(bright);
    voxels.Bind(0);
    Use(m_dvr.GetMaskOctreeProgram());
    BindImage(mask, 0, GL_READ_WRITE, GL_R16UI);
    const auto common = [&]()
    {
        UInt("u_sampleMode", 0u);
        Vec3("u_bbMin", glm::vec3(0));
        Vec3("u_bbMax", glm::vec3(1));
        Vec3("u_roibbMin", glm::vec3(0));
        Vec3("u_roibbMax", glm::vec3(1));
        Vec3("u_position", glm::vec3(0.0f)); // the volume centre
        Vec3("u_scale", glm::vec3(1.0f));    // a volume of extent 1
        Float("u_radius", 0.2f);
        Int("u_voxels", 0);
        Mat4("u_iCubeRotation",
             glm::mat4(1.0f) * glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0),
                                         glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 0)));
        Float("u_flatStrokeScale", 0.0f);
        Int("u_planeSize", 0);
        Int("u_paintVisible", 1);
        Vec4("u_nativeThresholdLow", glm::vec4(0.5f));
        Vec4("u_nativeThresholdHigh", glm::vec4(1.0f));
    };
    common();
    Int("u_clear", 0);
    UInt("u_maskID", 3u);
    Int("u_erase", 0);
    Int("u_probe", 0);
    Dispatch(size);
    std::vector<uint16_t> ids = ReadMask(mask);
    const auto at = [](int x, int y, int z) { return size_t(x + 8 * y + 64 * z); };
    // Voxel centres within 0.2 of the centre: the eight around it (distance 0.108).
    int painted = 0;
    for (uint16_t id : ids)
        painted += id == 3 ? 1 : 0;
    EXPECT_EQ(painted, 8);
    EXPECT_EQ(ids[at(3, 3, 3)], 3);
    EXPECT_EQ(ids[at(0, 0, 0)], 0);

    // A probe counts the IDs under the brush and writes nothing.
    Counters(5, 65536);
    Int("u_probe", 1);
    UInt("u_maskID", 4u);
    Dispatch(size);
    const std::vector<uint32_t> probe = ReadCounters(65536);
    EXPECT_EQ(probe[3], 8u);
    EXPECT_EQ(ReadMask(mask), ids);

    // A merge turns 3 into 9, a clear removes 9.
    Int("u_probe", 0);
    OpenGL::Get().Uniform2ui(Location("u_idPair"), 9u, 3u);
    Dispatch(size);
    EXPECT_EQ(ReadMask(mask)[at(3, 3, 3)], 9);
    OpenGL::Get().Uniform2ui(Location("u_idPair"), 0u, 0u);
    Int("u_clear", 1);
    UInt("u_maskID", 9u);
    Dispatch(size);
    ids = ReadMask(mask);
    EXPECT_EQ(ids, std::vector<uint16_t>(ids.size(), 0));

    // Down-sampling: child 1 (the +x octant) of an octree parent, most frequent ID wins.
    VoxelTexture3D parent = MaskOf(size, {});
    std::map<int, uint16_t> childIds;
    for (int i = 0; i < 512; ++i)
        childIds[i] = uint16_t(i == 0 ? 2 : 4);
    VoxelTexture3D child = MaskOf(size, childIds);
    child.Bind(1);
    Use(m_dvr.GetMaskOctreeProgram());
    BindImage(parent, 0, GL_READ_WRITE, GL_R16UI);
    UInt("u_sampleMode", 1u);
    UInt("u_bitMask", 2u);
    Int("u_treeK", 8);
    for (int j = 0; j < 8; ++j)
        Int(("u_mask" + std::to_string(j)).c_str(), j);
    Dispatch(size);
    const std::vector<uint16_t> down = ReadMask(parent);
    EXPECT_EQ(down[at(4, 0, 0)], 4);
    EXPECT_EQ(down[at(7, 3, 3)], 4);
    EXPECT_EQ(down[at(3, 0, 0)], 0); // octant 0 was not selected
    child.Unbind();
}

TEST_F(ComputeShadersTest, MaskClassifiesTrimsAndLabels)
{
    const glm::ivec3 size(4);
    VoxelTexture3D voxels;
    voxels.Upload(Ramp());
    voxels.Bind(7);
    VoxelTexture3D mask = MaskOf(size, {{0, 5}, {40, 5}, {41, 6}, {63, 5}});
    mask.Bind(6);
    // 8-bit mode: one byte per voxel, 255 where inside.
    Raster bytes = Raster::ConstructEmpty(Raster::R8, size);
    VoxelTexture3D out;
    out.UploadBytes(bytes);
    Use(m_dvr.GetMaskProgram());
    BindImage(out, 1, GL_WRITE_ONLY, GL_R8);
    Int("u_voxels", 7);
    Int("u_mask", 6);
    IVec3("u_rasterSize", size);
    IVec3("u_rangeMin", glm::ivec3(-1));
    IVec3("u_rangeMax", glm::ivec3(-1));
    Vec3("u_bbMin", glm::vec3(0));
    Vec3("u_bbMax", glm::vec3(1));
    Mat4("u_roiITransform", glm::mat4(1.0f));
    Float("u_positiveMask", 0.0f);
    Float("u_maskType", 1.0f);
    Int("u_channel", 0);
    Int("u_bpChn", 1);
    Int("u_channelCount", 1);
    Int("u_splitByID", 0);
    Int("u_cullOnly", 0);
    Int("u_cullPaint", 0);
    Int("u_useColorMap", 0);
    Vec2("u_nativeThreshold", glm::vec2(0.5f, 1.0f));
    Dispatch(size);
    out.Bind(0);
    std::vector<uint8_t> inside(64);
    OpenGL::Get().GetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, inside.data());
    out.Unbind();
    EXPECT_EQ(inside[31], 0);   // 124/255 is below 0.5
    EXPECT_EQ(inside[32], 255); // 128/255 is not
    EXPECT_EQ(inside[63], 255);

    // Labels: the mask ID where inside and in a mask.
    VoxelTexture3D labels = MaskOf(size, {});
    voxels.Bind(7);
    mask.Bind(6);
    Use(m_dvr.GetMaskProgram());
    BindImage(labels, 2, GL_WRITE_ONLY, GL_R16);
    Int("u_splitByID", 1);
    Float("u_positiveMask", 1.0f);
    Dispatch(size);
    std::vector<uint16_t> ids = ReadMask(labels);
    EXPECT_EQ(ids[0], 0); // in mask 5 but below the threshold
    EXPECT_EQ(ids[40], 5);
    EXPECT_EQ(ids[41], 6);
    EXPECT_EQ(ids[42], 0); // inside but in no mask

    // Trim: voxels of mask 5 that do not show become 0; the others keep what they had.
    VoxelTexture3D trimmed = MaskOf(size, {{0, 5}, {40, 5}, {41, 6}, {63, 5}});
    voxels.Bind(7);
    mask.Bind(6);
    Use(m_dvr.GetMaskProgram());
    BindImage(trimmed, 2, GL_WRITE_ONLY, GL_R16);
    Int("u_cullPaint", 1);
    Int("u_cullOnly", 1);
    UInt("u_cullValue", 5u);
    Dispatch(size);
    ids = ReadMask(trimmed);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[40], 5);
    EXPECT_EQ(ids[63], 5);
    mask.Unbind();
    voxels.Unbind();
}
