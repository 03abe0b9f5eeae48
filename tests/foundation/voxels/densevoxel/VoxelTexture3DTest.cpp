#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "qeframework/qegl/GLChecks.h"
#include "support/LogCapture.h"
#include "support/gl/VolumeGLScene.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
struct TypeCase
{
    Raster::DataType type;
    GLint internalFormat;
    int channels;
    GLint swizzle[4];
};

// The first element of the first voxel, as the texture should hold it.
float Normalised(Raster::DataType type, const uint8_t* data)
{
    uint16_t u16;
    uint32_t u32;
    float f;
    switch (type)
    {
    case Raster::R16:
    case Raster::RG16:
    case Raster::RGB16:
    case Raster::RGBA16:
        std::memcpy(&u16, data, 2);
        return float(u16) / 65535.0f;
    case Raster::R32:
    case Raster::RG32:
    case Raster::RGB32:
    case Raster::RGBA32:
        std::memcpy(&u32, data, 4);
        return float(double(u32) / 4294967295.0);
    case Raster::RF:
    case Raster::RGF:
    case Raster::RGBF:
    case Raster::RGBAF:
        std::memcpy(&f, data, 4);
        return f;
    case Raster::RHF:
    case Raster::RGHF:
    case Raster::RGBHF:
    case Raster::RGBAHF:
        return 1.5f; // the test writes half 1.5 (0x3E00)
    default:
        return float(data[0]) / 255.0f;
    }
}
} // namespace

TEST(VoxelTexture3D, EveryVoxelTypeHasItsFormat)
{
    VeTest::VolumeGLScene scene;
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    auto& gl = OpenGL::Get();
    const GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, Z = GL_ZERO;
    const std::vector<TypeCase> cases = {
        {Raster::R8, GL_R8, 1, {R, R, R, Z}},         {Raster::R16, GL_R16, 1, {R, R, R, Z}},
        {Raster::R32, GL_R32F, 1, {R, R, R, Z}},      {Raster::RG8, GL_RG8, 2, {R, G, Z, Z}},
        {Raster::RG16, GL_RG16, 2, {R, G, Z, Z}},     {Raster::RG32, GL_RG32F, 2, {R, G, Z, Z}},
        {Raster::RGB8, GL_RGB8, 3, {R, G, B, Z}},     {Raster::RGB16, GL_RGB16, 3, {R, G, B, Z}},
        {Raster::RGB32, GL_RGB32F, 3, {R, G, B, Z}},  {Raster::RGBA8, GL_RGBA8, 4, {R, G, B, A}},
        {Raster::RGBA16, GL_RGBA16, 4, {R, G, B, A}}, {Raster::RGBA32, GL_RGBA32F, 4, {R, G, B, A}},
        {Raster::RF, GL_R32F, 1, {R, R, R, Z}},       {Raster::RGF, GL_RG32F, 2, {R, G, Z, Z}},
        {Raster::RGBF, GL_RGB32F, 3, {R, G, B, Z}},   {Raster::RGBAF, GL_RGBA32F, 4, {R, G, B, A}},
        {Raster::RHF, GL_R16F, 1, {R, R, R, Z}},      {Raster::RGHF, GL_RG16F, 2, {R, G, Z, Z}},
        {Raster::RGBHF, GL_RGB16F, 3, {R, G, B, Z}},  {Raster::RGBAHF, GL_RGBA16F, 4, {R, G, B, A}},
    };
    for (bool interpolate : {true, false})
    {
        ConfigManager::SetBoolVariable("interpolateVoxels", interpolate);
        for (const TypeCase& c : cases)
        {
            SCOPED_TRACE(int(c.type));
            // An odd width, so that rows carry padding.
            Raster raster = Raster::ConstructEmpty(c.type, glm::ivec3(3, 2, 2));
            const uint64_t bytesPerElement =
                Raster::GetBytesPerVoxel(c.type) / uint64_t(c.channels);
            for (uint64_t i = 0; i < raster.GetDataSize(); ++i)
                raster.GetData()[i] = uint8_t(i * 37 + 11);
            if (bytesPerElement == 2 && (c.type >= Raster::RHF))
                raster.GetData()[0] = 0x00, raster.GetData()[1] = 0x3E;
            if (bytesPerElement == 4 && c.type >= Raster::RF)
            {
                const float value = 0.625f;
                std::memcpy(raster.GetData(), &value, 4);
            }
            VoxelTexture3D texture;
            texture.InitEmpty();
            EXPECT_FALSE(texture.HasData());
            texture.Upload(raster);
            EXPECT_TRUE(texture.HasData());
            EXPECT_EQ(texture.GetSize(), glm::ivec3(3, 2, 2));
            texture.Bind(0);
            GLint internal = 0, swizzle[4] = {}, filter = 0, wrap = 0;
            gl.GetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
            gl.GetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
            gl.GetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, &filter);
            gl.GetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, &wrap);
            EXPECT_EQ(internal, c.internalFormat);
            EXPECT_EQ(std::vector<GLint>(swizzle, swizzle + 4),
                      std::vector<GLint>(c.swizzle, c.swizzle + 4));
            EXPECT_EQ(filter, interpolate ? GL_LINEAR : GL_NEAREST);
            EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
            std::vector<float> texels(3 * 2 * 2 * 4);
            gl.GetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, texels.data());
            EXPECT_NEAR(texels[0], Normalised(c.type, raster.GetData()), 1e-3f);
            // The last voxel of the second row: padding was skipped on upload.
            const uint8_t* last =
                raster.GetScanLinePtr(1, 1, true) + 2 * Raster::GetBytesPerVoxel(c.type);
            if (c.type < Raster::RF) // the float types hold arbitrary bit patterns there
            {
                EXPECT_NEAR(texels[(3 * 2 * 2 - 1) * 4], Normalised(c.type, last), 1e-3f);
            }
            texture.Unbind();
        }
    }
    // A 4 x 4 x 4 raster cannot be told from the placeholder.
    VoxelTexture3D same;
    same.Upload(Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 4, 4)));
    EXPECT_FALSE(same.HasData());
    same.ResetToPlaceholder();
    EXPECT_FALSE(same.HasData());
    VoxelTexture3D none;
    EXPECT_FALSE(none.HasData());
    EXPECT_EQ(none.GetTextureID(), 0u);
    VeTest::LogCapture log;
    none.Upload(Raster());
    EXPECT_TRUE(log.Contains("W: A voxel texture cannot be made of an empty raster"));
    EXPECT_FALSE(CheckGLErrors(true));
}

TEST(VoxelTexture3D, RawBytesForComputePasses)
{
    VeTest::VolumeGLScene scene;
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    Raster raster = Raster::ConstructEmpty(Raster::RGB16, glm::ivec3(3, 2, 1));
    for (uint64_t i = 0; i < raster.GetDataSize(); ++i)
        raster.GetData()[i] = uint8_t(i);
    VoxelTexture3D texture;
    texture.UploadBytes(raster);
    texture.Bind(0);
    auto& gl = OpenGL::Get();
    GLint width = 0, internal = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
    gl.GetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(width, 18);
    EXPECT_EQ(internal, GL_R8);
    std::vector<uint8_t> bytes(18 * 2);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.GetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(bytes[17], 17);
    EXPECT_EQ(bytes[18], raster.GetScanLinePtr(1, 0, true)[0]);
    texture.Unbind();
}

// A level of the same size and type is written into the storage the texture holds, rows
// unpadded as on a first upload; storage handed to another voxel texture keeps working
// for the next upload there, and a new size makes a new level.
TEST(VoxelTexture3D, StorageIsFilledAgainAndHandedOn)
{
    VeTest::VolumeGLScene scene;
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    auto filled = [](const glm::ivec3& size, int seed)
    {
        Raster r = Raster::ConstructEmpty(Raster::R16, size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
            {
                uint16_t* line = reinterpret_cast<uint16_t*>(r.GetScanLinePtr(y, z, true));
                for (int x = 0; x < size.x; ++x)
                    line[x] = uint16_t(seed * 1000 + (z * size.y + y) * size.x + x);
            }
        return r;
    };
    auto expected = [](const glm::ivec3& size, int seed)
    {
        std::vector<uint16_t> v;
        for (int i = 0; i < size.x * size.y * size.z; ++i)
            v.push_back(uint16_t(seed * 1000 + i));
        return v;
    };
    const glm::ivec3 odd(3, 2, 2); // rows carry padding
    VoxelTexture3D texture;
    texture.InitEmpty();
    texture.Upload(filled(odd, 1));
    const uint32_t id = texture.GetTextureID();
    const uint64_t held = VoxelTexture3D::GetTotalHeldBytes();
    texture.Upload(filled(odd, 2));
    EXPECT_EQ(texture.GetTextureID(), id);
    EXPECT_EQ(texture.ReadUInt16(), expected(odd, 2));
    EXPECT_EQ(VoxelTexture3D::GetTotalHeldBytes(), held);

    VoxelTexture3D slot;
    slot.InitEmpty();
    VoxelTexture3D::SwapStorage(slot, texture);
    EXPECT_FALSE(texture.HasData());
    EXPECT_TRUE(slot.HasData());
    EXPECT_EQ(slot.GetTextureID(), id);
    slot.Upload(filled(odd, 3));
    EXPECT_EQ(slot.ReadUInt16(), expected(odd, 3));
    slot.Upload(filled(glm::ivec3(5, 3, 2), 4));
    EXPECT_EQ(slot.GetSize(), glm::ivec3(5, 3, 2));
    EXPECT_EQ(slot.ReadUInt16(), expected(glm::ivec3(5, 3, 2), 4));
    // The placeholder handed the other way is still one.
    texture.Upload(filled(odd, 5));
    EXPECT_EQ(texture.ReadUInt16(), expected(odd, 5));

    // Storage made before the voxels arrive: counted as held, filled in place.
    const uint64_t before = VoxelTexture3D::GetTotalHeldBytes();
    VoxelTexture3D made;
    made.MakeStorage(Raster::R16, odd);
    EXPECT_EQ(made.GetSize(), odd);
    EXPECT_EQ(VoxelTexture3D::GetTotalHeldBytes(), before + 3 * 2 * 2 * 2);
    const uint32_t madeId = made.GetTextureID();
    made.Upload(filled(odd, 6));
    EXPECT_EQ(made.GetTextureID(), madeId);
    EXPECT_EQ(made.ReadUInt16(), expected(odd, 6));
    EXPECT_EQ(VoxelTexture3D::GetTotalHeldBytes(), before + 3 * 2 * 2 * 2);
    EXPECT_FALSE(CheckGLErrors(true));
}
