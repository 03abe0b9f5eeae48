#include "qeframework/qetexture/Texture.h"

#include "GLState.h"
#include "support/gl/GLCallCounter.h"
#include "support/gl/HeadlessGLContext.h"

#include <gtest/gtest.h>

using Qe::Texture;

namespace
{
class TextureTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_context.Valid()) << m_context.Error(); }
    VeTest::HeadlessGLContext m_context;
};
} // namespace

TEST_F(TextureTest, CreateGeneratesAFreshNameForAPlainTexture)
{
    const Qe::TexturePtr a = Texture::Create();
    const Qe::TexturePtr b = Texture::Create();
    EXPECT_NE(a->GetId(), 0u);
    EXPECT_NE(a->GetId(), ~0u);
    EXPECT_NE(a->GetId(), b->GetId());
    EXPECT_FALSE(a->IsCubeMap());
}

TEST_F(TextureTest, BindRecordsTheUnitAndUnbindClearsThatUnit)
{
    auto& gl = OpenGL::Get();
    const Qe::TexturePtr texture = Texture::Create();
    texture->Bind(3);
    EXPECT_EQ(texture->GetUnit(), 3);
    EXPECT_EQ(GLState::Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(GLuint(GLState::Integer(GL_TEXTURE_BINDING_2D)), texture->GetId());

    gl.ActiveTexture(GL_TEXTURE0);
    texture->Unbind();
    EXPECT_EQ(GLState::Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(GLState::Integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, CubeMapsAndMultisampleTexturesBindToTheirOwnTargets)
{
    auto& gl = OpenGL::Get();
    const Qe::TexturePtr cube = Texture::Create();
    cube->SetCubeMap(true);
    cube->Bind(1);
    EXPECT_EQ(GLuint(GLState::Integer(GL_TEXTURE_BINDING_CUBE_MAP)), cube->GetId());
    EXPECT_EQ(GLState::Integer(GL_TEXTURE_BINDING_2D), 0);
    cube->Unbind();
    EXPECT_EQ(GLState::Integer(GL_TEXTURE_BINDING_CUBE_MAP), 0);

    const Qe::TexturePtr multisample = Texture::Create();
    multisample->BindMultisample(2);
    EXPECT_EQ(multisample->GetUnit(), 2);
    EXPECT_EQ(GLState::Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(GLuint(GLState::Integer(GL_TEXTURE_BINDING_2D_MULTISAMPLE)), multisample->GetId());
    multisample->UnbindMultisample();
    EXPECT_EQ(GLState::Integer(GL_TEXTURE_BINDING_2D_MULTISAMPLE), 0);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, TheLastOwnerDeletesTheGLTexture)
{
    auto& gl = OpenGL::Get();
    Qe::TexturePtr texture = Texture::Create();
    texture->Bind(0);
    texture->Unbind();
    const GLuint id = texture->GetId();
    ASSERT_TRUE(gl.IsTexture(id));
    Qe::TexturePtr second = texture;
    texture.reset();
    EXPECT_TRUE(gl.IsTexture(id));
    second.reset();
    EXPECT_FALSE(gl.IsTexture(id));
}

// A texture whose image could not be read is never bound, and IsTexture is false for its
// name; GL still keeps an object for the name until it is deleted.
TEST_F(TextureTest, TheLastOwnerDeletesANameNeverBound)
{
    Qe::TexturePtr unbound = Texture::Create();
    ASSERT_FALSE(OpenGL::Get().IsTexture(unbound->GetId()));
    const VeTest::GLCallCounter calls;
    unbound.reset();
    EXPECT_EQ(calls.Count("glDeleteTextures"), 1);
    EXPECT_EQ(OpenGL::Get().GetError(), GLenum(GL_NO_ERROR));
}
