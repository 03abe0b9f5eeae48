#include "qeframework/qematerials/Material.h"

#include "support/gl/EngineScene.h"
#include "support/gl/GLCallCounter.h"

#include <cstring>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace
{
const char* kVertex = "#version 450 compatibility\nin vec3 a_pos;\n"
                      "void main() { gl_Position = vec4(a_pos, 1.0); }\n";
// u_b (vec3), u_a (float), u_c (mat4), all used so that none is optimised away.
const char* kFragment = R"(#version 450 compatibility
layout(location = 0) uniform vec3 u_sunDirection;
uniform vec3 u_b;
uniform float u_a;
uniform mat4 u_c;
out vec4 fragColor;
void main() { fragColor = vec4(u_b * u_a, 1.0) + u_c[3] + vec4(u_sunDirection, 0.0); }
)";
const char* kOtherFragment = R"(#version 450 compatibility
layout(location = 0) uniform vec3 u_sunDirection;
uniform float u_skyScale;
out vec4 fragColor;
void main() { fragColor = vec4(u_sunDirection * u_skyScale, 1.0); }
)";

float WordAsFloat(uint32_t word)
{
    float value = 0.0f;
    std::memcpy(&value, &word, 4);
    return value;
}

class MaterialTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        m_shader.Build("", "abc", kVertex, kFragment);
        m_other.Build("", "other", kVertex, kOtherFragment);
        ASSERT_TRUE(m_shader.IsValid());
        ASSERT_TRUE(m_other.IsValid());
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    glm::vec3 UniformVec3(Qe::Shader& shader, const char* name)
    {
        glm::vec3 value(0.0f);
        OpenGL::Get().GetUniformfv(GLuint(shader.GetProgramId()), shader.GetUniform(name).location,
                                   &value.x);
        return value;
    }

    VeTest::EngineScene m_scene;
    Qe::Shader m_shader;
    Qe::Shader m_other;
};

TEST_F(MaterialTest, ParametersFollowUniformNamesWithOffsetsByComponentCount)
{
    MaterialTemplatePtr t = MaterialRegistry::Instance().CreateTemplate("abc", &m_shader);
    ASSERT_EQ(t->m_parameters.size(), 4u);
    EXPECT_EQ(t->GetParameterIndex("u_a"), 0);
    EXPECT_EQ(t->GetParameterIndex("u_b"), 1);
    EXPECT_EQ(t->GetParameterIndex("u_c"), 2);
    EXPECT_EQ(t->GetParameterIndex("u_sunDirection"), 3);
    EXPECT_EQ(t->GetParameterIndex("u_missing"), -1);
    EXPECT_EQ(t->GetParameter(0).GetOffset(), 0u);
    EXPECT_EQ(t->GetParameter(1).GetOffset(), 1u);
    EXPECT_EQ(t->GetParameter(2).GetOffset(), 4u);
    EXPECT_EQ(t->GetParameter(3).GetOffset(), 20u);
    EXPECT_EQ(t->m_defaults.size(), 23u);
    EXPECT_EQ(t->FindParameter("u_c")->GetType(), Qe::Shader::QE_FLOAT_MAT4);
    EXPECT_EQ(t->FindParameter("u_missing"), nullptr);
}

TEST_F(MaterialTest, DescriptionsFillDefaultsAndInstancesStartFromThem)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<material name="m">
        <parameter name="u_b" type="vec3" value="1 2.5 -3 99" />
        <parameter name="u_a" type="float" value="0.25" />
        <parameter name="u_nothing" type="float" value="7" />
        <parameter name="u_c" type="mat4" value="1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1" />
    </material>)"));
    MaterialTemplatePtr t = MaterialRegistry::Instance().CreateTemplate("m", &m_shader);
    t->Parse(document.child("material"));
    EXPECT_FLOAT_EQ(WordAsFloat(t->m_defaults[0]), 0.25f);
    EXPECT_FLOAT_EQ(WordAsFloat(t->m_defaults[1]), 1.0f);
    EXPECT_FLOAT_EQ(WordAsFloat(t->m_defaults[2]), 2.5f);
    EXPECT_FLOAT_EQ(WordAsFloat(t->m_defaults[3]), -3.0f);
    // Column by column: the translation is the fourth column.
    EXPECT_FLOAT_EQ(WordAsFloat(t->m_defaults[4 + 12]), 5.0f);
    EXPECT_FLOAT_EQ(WordAsFloat(t->m_defaults[4 + 14]), 7.0f);

    MaterialPtr instance = t->CreateInstance("first");
    EXPECT_EQ(instance->m_name, "first");
    EXPECT_EQ(instance->m_values, t->m_defaults);
    EXPECT_EQ(instance->m_template, t);
    instance->Bind();
    EXPECT_EQ(UniformVec3(m_shader, "u_b"), glm::vec3(1.0f, 2.5f, -3.0f));
}

TEST_F(MaterialTest, GlobalsAreSharedByEveryTemplateThatDeclaresThem)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<material>
        <parameter name="u_a" type="float" value="1" global="true" />
        <parameter name="u_sunDirection" type="vec3" value="9 9 9" global="yes" />
    </material>)"));
    MaterialRegistry& registry = MaterialRegistry::Instance();
    MaterialTemplatePtr first = registry.CreateTemplate("first", &m_shader);
    first->Parse(document.child("material"));
    // The first global gets word 0, a vec3 after a float gets word 1.
    ASSERT_NE(registry.FindGlobal("u_a"), nullptr);
    EXPECT_TRUE(registry.FindGlobal("u_a")->IsGlobal());
    EXPECT_EQ(registry.FindGlobal("u_a")->GetOffset(), 0u);
    EXPECT_EQ(registry.FindGlobal("u_sunDirection")->GetOffset(), 1u);
    EXPECT_TRUE(first->FindParameter("u_sunDirection")->IsGlobal());

    pugi::xml_document other;
    ASSERT_TRUE(other.load_string(
        R"(<material><parameter name="u_sunDirection" type="vec3" value="0 0 0" global="1" /></material>)"));
    MaterialTemplatePtr second = registry.CreateTemplate("second", &m_other);
    second->Parse(other.child("material"));
    EXPECT_EQ(second->FindParameter("u_sunDirection")->offsetAndGlobal,
              first->FindParameter("u_sunDirection")->offsetAndGlobal);

    // One set through the registry changes what both upload.
    registry.FindGlobal("u_sunDirection")
        ->SetVec3(registry.GetGlobalValues(), glm::vec3(0.5f, 0.25f, 1.0f));
    first->CreateInstance("a")->Bind();
    second->CreateInstance("b")->Bind();
    EXPECT_EQ(UniformVec3(m_shader, "u_sunDirection"), glm::vec3(0.5f, 0.25f, 1.0f));
    EXPECT_EQ(UniformVec3(m_other, "u_sunDirection"), glm::vec3(0.5f, 0.25f, 1.0f));
}

TEST_F(MaterialTest, InstanceValuesAreTheirOwnAndTexturesTakeUnitsInOrder)
{
    MaterialTemplatePtr t = MaterialRegistry::Instance().CreateTemplate("t", &m_shader);
    MaterialPtr a = t->CreateInstance("a");
    MaterialPtr b = t->CreateInstance("b");
    a->SetVec3Parameter("u_b", 1.0f, 2.0f, 3.0f);
    a->SetVec3Parameter("u_nothing", 1.0f, 2.0f, 3.0f);
    const int index = a->GetParameterIndex("u_b");
    t->GetParameter(index).SetVec3(b->m_values, glm::vec3(4.0f, 5.0f, 6.0f));
    a->Bind();
    EXPECT_EQ(UniformVec3(m_shader, "u_b"), glm::vec3(1.0f, 2.0f, 3.0f));
    b->Bind();
    EXPECT_EQ(UniformVec3(m_shader, "u_b"), glm::vec3(4.0f, 5.0f, 6.0f));

    for (int i = 0; i < 3; ++i)
        a->m_textures.push_back(Qe::Texture::Create());
    a->Bind();
    auto& gl = OpenGL::Get();
    for (int unit = 0; unit < 3; ++unit)
    {
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        GLint bound = 0;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), a->m_textures[size_t(unit)]->GetId()) << unit;
    }
    a->UnbindTextures();
    for (int unit = 0; unit < 3; ++unit)
    {
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        GLint bound = -1;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0) << unit;
    }
}

TEST_F(MaterialTest, BindingSwitchesTheProgramOnlyWhenItChanges)
{
    MaterialTemplatePtr t = MaterialRegistry::Instance().CreateTemplate("t", &m_shader);
    MaterialPtr a = t->CreateInstance("a");
    MaterialPtr b = t->CreateInstance("b");
    Qe::Shader::ResetCurrentProgram();
    VeTest::GLCallCounter calls;
    a->Bind();
    b->Bind();
    a->Bind();
    EXPECT_EQ(calls.Count("glUseProgram"), 1);
}

using MaterialDeathTest = MaterialTest;

TEST_F(MaterialDeathTest, ASetterOfTheWrongTypeStopsNamingTheAcceptedTypes)
{
    MaterialTemplatePtr t = MaterialRegistry::Instance().CreateTemplate("t", &m_shader);
    ShaderValueBlock block(t->m_defaults.size());
    const ShaderParameter* a = t->FindParameter("u_a");
    EXPECT_DEATH(a->SetVec3(block, glm::vec3(1.0f)), "GetType\\(\\) == Shader::QE_FLOAT_VEC3");
    EXPECT_DEATH(a->SetInt(block, 1),
                 "QE_SAMPLER_2D \\|\\| GetType\\(\\) == Shader::QE_SAMPLER_3D");
}
} // namespace
