// The dial scenes' touch handling, the axis cross and parameters read with their defaults.
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qevr/PlainController.h"
#include "support/LogCapture.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/tools/toolshared/AxisCross.h"
#include "toolchain/tools/toolshared/DialToolScene.h"
#include "toolchain/tools/toolshared/ToolParameters.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace
{
class Thumb : public Qe::VR::PlainController
{
public:
    Thumb() : PlainController("thumb") { axes.assign(1, Axis(0.0f, 0.8f)); }
    const std::vector<Axis>& GetAxes() override { return axes; }
    std::vector<Axis> axes;
};
} // namespace

TEST(DialToolScene, ATouchOnThePadFeedsTheDialAndEveryTouchEventIsConsumed)
{
    NullToolchainHost host;
    Tool tool(&host, "dialTool");
    auto* scene = tool.AddComponent<DialToolScene>();
    EXPECT_EQ(tool.GetScene(), scene);
    auto thumb = std::make_shared<Thumb>();
    EXPECT_TRUE(scene->OnButtonTouch(thumb, nullptr, Qe::VR::IController::Trigger));
    EXPECT_FALSE(scene->GetDial().IsTouching());
    EXPECT_TRUE(scene->OnButtonTouch(thumb, nullptr, Qe::VR::IController::Touchpad));
    EXPECT_TRUE(scene->GetDial().IsTouching());
    EXPECT_EQ(scene->GetDial().GetPreviousDirection(), glm::vec2(0.0f, 1.0f));
    EXPECT_TRUE(scene->GetModel().m_trackPipVisible);
    EXPECT_TRUE(scene->OnButtonUntouch(thumb, nullptr, Qe::VR::IController::Touchpad));
    EXPECT_FALSE(scene->GetDial().IsTouching());
    EXPECT_FALSE(scene->GetModel().m_trackPipVisible);
    // Without a model there is no screen node.
    EXPECT_EQ(TakeDisplayNode(scene->GetModel()), nullptr);

    // The two-page scene shares one place in the table.
    auto* pages = tool.AddComponent<TwoRingDialToolScene>();
    EXPECT_EQ(tool.GetScene(), pages);
}

TEST(AxisCross, ThreeSharedSegmentsThroughTheCentre)
{
    GeometryRenderer renderer;
    const glm::vec3 centre(1.0f, 2.0f, 3.0f);
    DrawAxisCross(&renderer, nullptr, centre, 0.01f, 0.001f, glm::ivec4(255, 0, 0, 255));
    const auto& vertices = renderer.GetVertices();
    ASSERT_EQ(vertices.size(), 6u);
    for (int axis = 0; axis < 3; ++axis)
    {
        glm::vec3 offset(0.0f);
        offset[axis] = 0.01f;
        EXPECT_EQ(vertices[size_t(2 * axis)].position, centre - offset);
        EXPECT_EQ(vertices[size_t(2 * axis + 1)].position, centre + offset);
        EXPECT_EQ(vertices[size_t(2 * axis)].GetColour(), glm::ivec4(255, 0, 0, 255));
        EXPECT_EQ(vertices[size_t(2 * axis)].size, 0.001f);
    }
    EXPECT_EQ(renderer.GetLineIndices().size(), 6u);
    EXPECT_EQ(renderer.GetVertexMark(), 6);
    DrawAxisCross(nullptr, nullptr, centre, 0.01f, 0.001f, glm::ivec4(255));
}

TEST(ToolParameters, MissingOrMistypedParametersGiveTheirDefaultsWithOneWarningEach)
{
    pugi::xml_document document;
    document.load_string("<component>"
                         "<parameter name=\"steps\" type=\"int\" value=\"30\" />"
                         "<parameter name=\"speed\" type=\"string\" value=\"fast\" />"
                         "</component>");
    const ToolParameterMap parameters = ReadToolParameters(document.child("component"));
    NullToolchainHost host;
    Tool tool(&host, "dialTool");
    VeTest::LogCapture log;
    EXPECT_EQ(ReadToolParameterOr<int32_t>(parameters, "steps", 25, &tool, "DialToolScene"), 30);
    EXPECT_EQ(ReadToolParameterOr<float>(parameters, "speed", 2.0f, &tool, "DialToolScene"), 2.0f);
    EXPECT_EQ(ReadToolParameterOr<std::string>(parameters, "name", "x", &tool, "DialToolScene"),
              "x");
    std::vector<std::string> warnings;
    for (const std::string& call : log.Calls())
        if (call.find("has no usable parameter") != std::string::npos)
            warnings.push_back(call);
    ASSERT_EQ(warnings.size(), 2u) << log.Text();
    EXPECT_NE(warnings[0].find("Tool dialTool: DialToolScene"), std::string::npos);
    EXPECT_NE(warnings[0].find("\"speed\""), std::string::npos);
    EXPECT_NE(warnings[1].find("\"name\""), std::string::npos);
}
