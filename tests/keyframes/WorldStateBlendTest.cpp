#include "keyframes/WorldStateBlend.h"
#include "keyframes/KeyFrameInterpolation.h"

#include "KeyFrameTestSupport.h"

#include <gtest/gtest.h>

#include "statesync/WorldStateFields.h"

#include <cmath>
#include <json/reader.h>

namespace
{
using B = StateSync::WorldStateBlock;
using KeyFrameTest::ExpectNear;
using KeyFrameTest::Head;
using StateSync::WorldState;
using StateSync::WorldStateFields;

WorldState Fresh()
{
    WorldState state;
    state.Reset();
    return state;
}

std::string Uniforms(const WorldState& state)
{
    std::string text;
    WorldStateFields::GetStringField(state.m_sections, StateSync::ShaderUniformsSection, text);
    return text;
}

Json::Value Parse(const std::string& text)
{
    Json::Value value;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

void ExpectMatrixNear(const glm::mat4& a, const glm::mat4& b, float tolerance)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << c << "," << r;
}

TEST(WorldStateBlendTest, TransferFunctionsBlendCommonPointsAndAppendTheRest)
{
    WorldState p = Fresh(), n = Fresh();
    StateSync::TransferFunctionColors three = {
        {0.0f, glm::vec3(0)}, {0.5f, glm::vec3(1, 0, 0)}, {1.0f, glm::vec3(1)}};
    StateSync::TransferFunctionColors five = {{0.2f, glm::vec3(1)},
                                              {0.7f, glm::vec3(0, 1, 0)},
                                              {0.8f, glm::vec3(0)},
                                              {0.9f, glm::vec3(0.5f)},
                                              {1.0f, glm::vec3(0.25f)}};
    WorldStateFields::SetVec4ListField(p.m_sections, StateSync::TransferFunctionColorsSection,
                                       three);
    WorldStateFields::SetVec4ListField(n.m_sections, StateSync::TransferFunctionColorsSection,
                                       five);
    StateSync::TransferFunctionOpacity opacities = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    WorldStateFields::SetVec2ListField(n.m_sections, StateSync::TransferFunctionOpacitySection,
                                       opacities);
    const WorldState r = BlendWorldStates(0, p, 1000, n, 500, p, n); // s = 0.5
    StateSync::TransferFunctionColors colours;
    ASSERT_TRUE(WorldStateFields::GetVec4ListField(
        r.m_sections, StateSync::TransferFunctionColorsSection, colours));
    ASSERT_EQ(colours.size(), 5u);
    EXPECT_FLOAT_EQ(colours[0].first, 0.1f);
    EXPECT_EQ(colours[1].second, glm::vec3(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(colours[2].second, glm::vec3(0.5f));
    EXPECT_EQ(colours[3], five[3]);
    EXPECT_EQ(colours[4], five[4]);
    StateSync::TransferFunctionOpacity opacity;
    ASSERT_TRUE(WorldStateFields::GetVec2ListField(
        r.m_sections, StateSync::TransferFunctionOpacitySection, opacity));
    EXPECT_EQ(opacity, opacities);
}

TEST(WorldStateBlendTest, UniformTextsBlendByTheirTokenCount)
{
    WorldState p = Fresh(), n = Fresh();
    WorldStateFields::SetStringField(
        p.m_sections, StateSync::ShaderUniformsSection,
        R"({"u_colour": "1 0 0", "u_gain": "2", "u_none": "", "u_five": "1 2 3 4 5",)"
        R"( "u_mine": "4 4", "u_quad": "0 0 0 0"})");
    WorldStateFields::SetStringField(
        n.m_sections, StateSync::ShaderUniformsSection,
        R"({"u_colour": "0 1 0", "u_gain": "4", "u_none": "", "u_five": "9 9 9 9 9",)"
        R"( "u_quad": "1 2 3 4", "u_theirs": "7"})");
    const Json::Value r = Parse(Uniforms(BlendWorldStates(0, p, 1000, n, 500, p, n)));
    EXPECT_EQ(r["u_colour"].asString(), "0.5 0.5 0");
    EXPECT_EQ(r["u_gain"].asString(), "3");
    EXPECT_EQ(r["u_quad"].asString(), "0.5 1 1.5 2");
    // No token or more than four: the earlier key frame's text stays.
    EXPECT_EQ(r["u_none"].asString(), "");
    EXPECT_EQ(r["u_five"].asString(), "1 2 3 4 5");
    // Only in the earlier key frame: blended toward nothing; only in the later: not added.
    EXPECT_EQ(r["u_mine"].asString(), "2 2");
    EXPECT_FALSE(r.isMember("u_theirs"));
    // Compact text.
    EXPECT_EQ(Uniforms(BlendWorldStates(0, p, 1000, n, 500, p, n)).find('\n'), std::string::npos);

    // Damaged text on one side, or text nested deeper than the reader goes: the other side's
    // object.
    for (const std::string& damaged : {std::string("{oops"), std::string(3000, '[')})
    {
        WorldStateFields::SetStringField(n.m_sections, StateSync::ShaderUniformsSection, damaged);
        EXPECT_EQ(Parse(Uniforms(BlendWorldStates(0, p, 1000, n, 500, p, n)))["u_gain"].asString(),
                  "2");
    }
}

TEST(WorldStateBlendTest, TheTurnEasesThroughWholeTurnsAndEndsWhereItStarted)
{
    WorldState p = Fresh(), n = Fresh();
    const glm::mat4 place = glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 1.4f));
    p.Set(B::ProjectTransformation, place);
    n.Set(B::ProjectTransformation, place);
    n.Set(B::RotationCount, int32_t(2));
    n.Set(B::RotationDirection, glm::vec3(0, 0, 2));
    n.Set(B::RotationPoint, glm::vec3(0.5f, 0, 0));
    p.Set(B::RotationCount, int32_t(0));
    const WorldState start = BlendWorldStates(0, p, 4000, n, 0, p, n);
    ExpectMatrixNear(start.Get<glm::mat4>(B::ProjectTransformation), place, 1e-5f);
    EXPECT_EQ(start.Get<int32_t>(B::RotationCount), 0) << "the earlier key frame's turn at tStart";
    const WorldState nearEnd = BlendWorldStates(0, p, 4000, n, 3999, p, n);
    ExpectMatrixNear(nearEnd.Get<glm::mat4>(B::ProjectTransformation), place, 2e-3f);
    EXPECT_EQ(nearEnd.Get<int32_t>(B::RotationCount), 2);
    // Halfway the project has made one whole turn (s = 0.5): where it started again; at a
    // quarter of the time (s = 0.15625) it is turned by 0.3125 of a turn about the point.
    const glm::mat4 quarter =
        BlendWorldStates(0, p, 4000, n, 1000, p, n).Get<glm::mat4>(B::ProjectTransformation);
    const float angle = 2.0f * 3.14159265f * 2.0f * 0.15625f;
    const glm::mat4 turn = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0, 0)) *
                           glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 0, 1)) *
                           glm::translate(glm::mat4(1.0f), glm::vec3(-0.5f, 0, 0));
    ExpectMatrixNear(quarter, place * turn, 1e-4f);
    ExpectMatrixNear(
        BlendWorldStates(0, p, 4000, n, 2000, p, n).Get<glm::mat4>(B::ProjectTransformation), place,
        1e-4f);
}

TEST(WorldStateBlendTest, CutPlanesAppearAtTheLaterKeyFrameAndNeverTurnNaN)
{
    WorldState p = Fresh(), n = Fresh();
    const glm::vec4 later(0.0f, 0.6f, 0.8f, 0.3f);
    n.Set(B::Cutplanes + 16, later); // plane 1 only in the later key frame
    p.Set(B::Cutplanes, glm::vec4(0, 0, -1, 0.2f));
    n.Set(B::Cutplanes, glm::vec4(0, 0, -1, 0.4f)); // the reverse normal in both
    p.Set(B::Cutplanes + 32, glm::vec4(0, 0, 1, 0.1f));
    n.Set(B::Cutplanes + 32, glm::vec4(1, 0, 0, 0.5f));
    for (int32_t t : {0, 300, 700, 999})
    {
        const WorldState r = BlendWorldStates(0, p, 1000, n, t, p, n);
        EXPECT_EQ(r.Get<glm::vec4>(B::Cutplanes + 16), glm::vec4(0.0f)) << t;
        const glm::vec4 reverse = r.Get<glm::vec4>(B::Cutplanes);
        ExpectNear(glm::vec3(reverse), glm::vec3(0, 0, -1), 1e-5f);
        const float s = SmoothStep(float(t) / 1000.0f);
        EXPECT_NEAR(reverse.w, 0.2f + 0.2f * s, 1e-5f) << t;
        const glm::vec4 turning = r.Get<glm::vec4>(B::Cutplanes + 32);
        EXPECT_NEAR(glm::length(glm::vec3(turning)), 1.0f, 1e-5f) << t;
        EXPECT_FALSE(std::isnan(turning.w)) << t;
    }
    const glm::vec4 turned =
        BlendWorldStates(0, p, 1000, n, 500, p, n).Get<glm::vec4>(B::Cutplanes + 32);
    ExpectNear(glm::vec3(turned), glm::normalize(glm::vec3(1, 0, 1)), 1e-5f);
}

TEST(WorldStateBlendTest, AtTheStartTheResultIsTheEarlierKeyFrame)
{
    WorldState p = Fresh(), n = Fresh();
    p.Set(B::HeadTransform, Head(glm::vec3(1, 2, 3), 0.4f, 0.2f));
    n.Set(B::HeadTransform, Head(glm::vec3(-1, 5, 2), 2.0f, -0.3f));
    p.Set(B::MeshTransformation, Head(glm::vec3(0, 1, 0), 0.3f));
    n.Set(B::MeshTransformation, Head(glm::vec3(4, 1, 0), 1.3f));
    p.Set(B::ROI, glm::vec3(1));
    p.Set(B::ROI + 12, glm::vec3(2));
    n.Set(B::ROI, glm::vec3(3));
    n.Set(B::ROI + 12, glm::vec3(6));
    p.Set(B::SurfaceGlobalOpacity, 0.2f);
    n.Set(B::SurfaceGlobalOpacity, 1.0f);
    p.Set(B::ShaderRenderID, int32_t(3));
    n.Set(B::ShaderRenderID, int32_t(5));
    const WorldState r = BlendWorldStates(100, p, 900, n, 100, p, n);
    ExpectMatrixNear(r.Get<glm::mat4>(B::HeadTransform), p.Get<glm::mat4>(B::HeadTransform), 1e-5f);
    ExpectMatrixNear(r.Get<glm::mat4>(B::MeshTransformation),
                     p.Get<glm::mat4>(B::MeshTransformation), 1e-5f);
    EXPECT_EQ(r.Get<glm::vec3>(B::ROI + 12), glm::vec3(2));
    EXPECT_FLOAT_EQ(r.Get<float>(B::SurfaceGlobalOpacity), 0.2f);
    EXPECT_TRUE(r.m_changed);
    // Discrete settings stay the earlier key frame's until the later one is reached.
    const WorldState late = BlendWorldStates(100, p, 900, n, 899, p, n);
    EXPECT_EQ(late.Get<int32_t>(B::ShaderRenderID), 3);
    EXPECT_NEAR(late.Get<float>(B::SurfaceGlobalOpacity), 1.0f, 1e-4f);
    ExpectNear(late.Get<glm::vec3>(B::ROI + 12), glm::vec3(6), 1e-3f);
    // The inputs were only read.
    EXPECT_EQ(p.Get<float>(B::SurfaceGlobalOpacity), 0.2f);
    EXPECT_FALSE(p.m_changed);
}
} // namespace
