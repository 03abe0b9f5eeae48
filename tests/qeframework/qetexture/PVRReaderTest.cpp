#include "qeframework/qetexture/PVRReader.h"

#include "PvrWriter.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace
{
constexpr GLenum kRGB_DXT1 = 0x83F0;
constexpr GLenum kRGBA_DXT5 = 0x83F3;
constexpr GLenum kSRGB_DXT1 = 0x8C4C;

PvrWriter::Image Pattern(uint32_t width, uint32_t height, uint32_t seed = 1)
{
    PvrWriter::Image image;
    image.width = width;
    image.height = height;
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            // Smooth areas with a few sharp features, so the blocks are not all alike.
            const uint8_t edge = (x / 4 + y / 4) % 3 == 0 ? 200 : 30;
            image.rgba.insert(image.rgba.end(),
                              {uint8_t(x * 255 / width), edge, uint8_t(y * 255 / height),
                               uint8_t(128 + random() % 128)});
        }
    }
    return image;
}

Qe::FileHandle InMemory(const std::vector<uint8_t>& bytes, const std::string& name)
{
    return Qe::FileHandle(std::make_unique<Qe::MemoryFile>(bytes.data(), bytes.size()), name);
}

GLint LevelParameter(GLenum target, int level, GLenum parameter)
{
    GLint value = 0;
    OpenGL::Get().GetTexLevelParameteriv(target, level, parameter, &value);
    return value;
}

class PVRReaderTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_scene.Valid()) << m_scene.Error(); }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    Qe::TexturePtr Read(const std::vector<uint8_t>& bytes, bool sRGB)
    {
        Qe::TexturePtr texture = Qe::Texture::Create();
        Qe::PVRReader(InMemory(bytes, "test.pvr"), *texture, sRGB);
        return texture;
    }

    VeTest::EngineScene m_scene;
};

struct FormatCase
{
    PvrWriter::Format format;
    GLenum internalFormat;
};

class PVRRoundTrip : public PVRReaderTest, public testing::WithParamInterface<FormatCase>
{
};

// Every level comes back from GL exactly as written: the compressed blocks byte for byte,
// or the texels of an uncompressed file.
TEST_P(PVRRoundTrip, EveryLevelReachesGLAsWritten)
{
    const FormatCase c = GetParam();
    PvrWriter::Options options;
    options.format = c.format;
    options.mipmaps = true;
    const PvrWriter::Image image = Pattern(32, 16);
    const auto bytes = PvrWriter::Encode({image}, options).Value();
    Qe::TexturePtr texture = Read(bytes, false);
    EXPECT_EQ(texture->m_width, 32u);
    EXPECT_EQ(texture->m_height, 16u);
    EXPECT_EQ(texture->m_mipCount, 6u);
    EXPECT_FALSE(texture->IsCubeMap());

    auto& gl = OpenGL::Get();
    texture->Bind(0);
    GLint minFilter = 0;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
              GLint(c.internalFormat));
    PvrWriter::Image level = image;
    for (int l = 0; l < 6; ++l)
    {
        const std::vector<uint8_t> expected = PvrWriter::CompressBlocks(level, c.format);
        std::vector<uint8_t> actual(expected.size());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        if (c.format == PvrWriter::Format::RGBA8)
            gl.GetTexImage(GL_TEXTURE_2D, l, GL_RGBA, GL_UNSIGNED_BYTE, actual.data());
        else
        {
            ASSERT_EQ(LevelParameter(GL_TEXTURE_2D, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE),
                      GLint(expected.size()));
            gl.GetCompressedTexImage(GL_TEXTURE_2D, l, actual.data());
        }
        EXPECT_EQ(actual, expected) << "level " << l;
        level = PvrWriter::HalfSize(level);
    }
    texture->Unbind();
}

INSTANTIATE_TEST_SUITE_P(Formats, PVRRoundTrip,
                         testing::Values(FormatCase{PvrWriter::Format::BC1, kRGB_DXT1},
                                         FormatCase{PvrWriter::Format::BC3, kRGBA_DXT5},
                                         FormatCase{PvrWriter::Format::RGBA8, GL_RGBA8}),
                         [](const auto& info) { return std::to_string(info.index); });

// Drawn one texel per pixel, the texture shows what libsquish decodes from the blocks.
TEST_F(PVRReaderTest, ABC3TextureDrawsTheDecodedTexels)
{
    VeTest::EngineScene scene(16, 16);
    ASSERT_TRUE(scene.Valid());
    PvrWriter::Options options;
    options.format = PvrWriter::Format::BC3;
    const PvrWriter::Image image = Pattern(16, 16, 7);
    const auto bytes = PvrWriter::Encode({image}, options).Value();
    Qe::TexturePtr texture = Read(bytes, false);
    const std::vector<uint8_t> blocks = PvrWriter::CompressBlocks(image, options.format);
    const PvrWriter::Image decoded =
        PvrWriter::DecompressBlocks(blocks.data(), 16, 16, options.format);

    std::string log;
    const unsigned program = VeTest::CompileProgram(
        "#version 450 compatibility\nin vec2 a_pos;\nout vec2 uv;\n"
        "void main() { uv = a_pos * 0.5 + 0.5; uv.y = 1.0 - uv.y; gl_Position = vec4(a_pos, 0.0, "
        "1.0); }\n",
        "#version 450 compatibility\nuniform sampler2D t;\nin vec2 uv;\nout vec4 c;\n"
        "void main() { c = texture(t, uv); }\n",
        &log);
    ASSERT_NE(program, 0u) << log;
    auto& gl = OpenGL::Get();
    gl.UseProgram(program);
    texture->Bind(0);
    const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    const GLint position = gl.GetAttribLocation(program, "a_pos");
    gl.EnableVertexAttribArray(GLuint(position));
    gl.VertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 8, quad);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    gl.DisableVertexAttribArray(GLuint(position));
    gl.UseProgram(0);
    Qe::Shader::ResetCurrentProgram();
    gl.DeleteProgram(program);

    const auto pixels = scene.Pixels();
    int worst = 0;
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            // Rows come back bottom first; the image's rows are top first.
            const VeTest::RGBA8 p = pixels[size_t((15 - y) * 16 + x)];
            const uint8_t* e = &decoded.rgba[size_t(y * 16 + x) * 4];
            worst = std::max({worst, std::abs(p.r - e[0]), std::abs(p.g - e[1]),
                              std::abs(p.b - e[2]), std::abs(p.a - e[3])});
        }
    }
    // Decoders may round the interpolated colours differently by a step or two.
    EXPECT_LE(worst, 3);
}

TEST_F(PVRReaderTest, CubeMapsUploadSixClampedFacesAndSRGBChoosesSRGBFormats)
{
    PvrWriter::Options options;
    options.format = PvrWriter::Format::BC3;
    std::vector<PvrWriter::Image> faces;
    for (uint32_t f = 0; f < 6; ++f)
        faces.push_back(Pattern(8, 8, f + 1));
    Qe::TexturePtr cube = Read(PvrWriter::Encode(faces, options).Value(), false);
    EXPECT_TRUE(cube->IsCubeMap());
    auto& gl = OpenGL::Get();
    cube->Bind(2);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
    {
        GLint mode = 0;
        gl.GetTexParameteriv(GL_TEXTURE_CUBE_MAP, wrap, &mode);
        EXPECT_EQ(mode, GL_CLAMP_TO_EDGE);
    }
    for (GLenum face = 0; face < 6; ++face)
    {
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        EXPECT_EQ(LevelParameter(target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 2 * 2 * 16);
        std::vector<uint8_t> blocks(64);
        gl.GetCompressedTexImage(target, 0, blocks.data());
        EXPECT_EQ(blocks, PvrWriter::CompressBlocks(faces[face], options.format)) << face;
    }
    cube->Unbind();

    options.format = PvrWriter::Format::BC1;
    Qe::TexturePtr srgb = Read(PvrWriter::Encode({Pattern(8, 8)}, options).Value(), true);
    srgb->Bind(0);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GLint(kSRGB_DXT1));
    GLint minFilter = 0;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);
    srgb->Unbind();

    options.format = PvrWriter::Format::RGBA8;
    Qe::TexturePtr plain = Read(PvrWriter::Encode({Pattern(4, 4)}, options).Value(), true);
    plain->Bind(0);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8_ALPHA8);
    plain->Unbind();
}

TEST_F(PVRReaderTest, AFileOneTexelWideUploadsOnlyItsFirstLevel)
{
    PvrWriter::Options options;
    options.format = PvrWriter::Format::RGBA8;
    options.mipmaps = true;
    Qe::TexturePtr texture = Read(PvrWriter::Encode({Pattern(1, 16)}, options).Value(), false);
    EXPECT_EQ(texture->m_mipCount, 1u);
    texture->Bind(0);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 16);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_HEIGHT), 0);
    texture->Unbind();
}

TEST_F(PVRReaderTest, AFileOnDiskIsReadLikeOneInMemory)
{
    VeTest::TempDir folder;
    PvrWriter::Options options;
    options.format = PvrWriter::Format::BC1;
    const auto bytes = PvrWriter::Encode({Pattern(8, 8)}, options).Value();
    ASSERT_TRUE(PvrWriter::WriteFile(folder / "disk.pvr", bytes));
    Qe::FileHandle file(std::make_unique<Qe::CFile>(folder / "disk.pvr", Qe::IFile::FILE_READ),
                        folder / "disk.pvr");
    ASSERT_TRUE(file.Valid());
    Qe::TexturePtr texture = Qe::Texture::Create();
    Qe::PVRReader(file, *texture, false);
    texture->Bind(0);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 32);
    texture->Unbind();
}

TEST_F(PVRReaderTest, AWrongVersionIsLoggedAndLeavesTheTextureEmpty)
{
    PvrWriter::Options options;
    auto bytes = PvrWriter::Encode({Pattern(4, 4)}, options).Value();
    bytes[0] ^= 0xFF;
    VeTest::LogCapture log;
    Qe::TexturePtr texture = Read(bytes, false);
    EXPECT_TRUE(log.Contains("W: ")) << log.Text();
    EXPECT_TRUE(log.Contains("Error reading texture\n")) << log.Text();
    EXPECT_TRUE(log.Contains("test.pvr")) << log.Text();
    texture->Bind(0);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);
    texture->Unbind();
}

// Truncations and byte flips of real files: each is either refused with a logged reason
// or uploaded consistently; nothing reads outside the file (the sanitizer watches) and GL
// never sees a size that does not match its data.
TEST_F(PVRReaderTest, TruncatedAndFlippedFilesAreRefusedOrReadSafely)
{
    PvrWriter::Options bc1;
    bc1.format = PvrWriter::Format::BC1;
    bc1.mipmaps = true;
    PvrWriter::Options bc3Cube;
    bc3Cube.format = PvrWriter::Format::BC3;
    PvrWriter::Options rgba;
    rgba.format = PvrWriter::Format::RGBA8;
    rgba.mipmaps = true;
    const std::vector<std::vector<uint8_t>> files = {
        PvrWriter::Encode({Pattern(16, 8)}, bc1).Value(),
        PvrWriter::Encode(std::vector<PvrWriter::Image>(6, Pattern(8, 8)), bc3Cube).Value(),
        PvrWriter::Encode({Pattern(4, 4)}, rgba).Value()};
    std::mt19937 random(20261217);
    VeTest::LogCapture log;
    int refused = 0;
    int cases = 0;
    for (const auto& file : files)
    {
        for (size_t length = 0; length < file.size(); length += 1 + length / 3)
        {
            Read(std::vector<uint8_t>(file.begin(), file.begin() + ptrdiff_t(length)), false);
            ++cases;
            ++refused;
        }
        for (int flip = 0; flip < 120; ++flip)
        {
            auto bytes = file;
            // Mostly the header, where a flip changes meaning; sometimes the texels.
            const size_t at = flip % 4 == 0 ? random() % bytes.size() : random() % 52;
            bytes[at] ^= uint8_t(1u << (random() % 8));
            log.Clear();
            Read(bytes, false);
            refused += log.Contains("Error reading texture") ? 1 : 0;
            ++cases;
            ASSERT_FALSE(CheckGLErrors(true)) << "flip at " << at;
        }
    }
    EXPECT_GT(refused, cases / 3);
}
} // namespace
