// The tool document: the tools it builds, the typed parameters and damaged documents.
#include "toolchain/toolfactory/ToolFactory.h"
#include "ToolchainFakes.h"
#include "qeframework/qegl/OpenGL.h"
#include "support/LogCapture.h"
#include "support/ScopedResources.h"
#include "toolchain/Tool.h"
#include "toolchain/components/DefaultToolDevices.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/toolfactory/ToolParameter.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <utility>

namespace
{
std::shared_ptr<ToolParameter> Parse(const std::string& type, const std::string& value)
{
    pugi::xml_document document;
    pugi::xml_node node = document.append_child("parameter");
    node.append_attribute("name") = "p";
    node.append_attribute("type") = type.c_str();
    node.append_attribute("value") = value.c_str();
    return ParseToolParameter(node);
}

// Tool documents read as a host without a window reads them, whatever ran before in the
// process: the GL tests of this program leave the OpenGL table filled for a context that is
// gone (the readers then build GL objects into nothing and report it) and the source tree's
// data folder among the resources (where "Toolchain.xml" and the controller models are).
class ToolFactoryTest : public testing::Test
{
protected:
    ToolFactoryTest() : m_gl(std::exchange(OpenGL::Get(), OpenGL())) {}
    ~ToolFactoryTest() override { OpenGL::Get() = m_gl; }

private:
    const VeTest::ScopedResources m_resources;
    const OpenGL m_gl;
};

size_t CountLines(const VeTest::LogCapture& log, const std::string& text)
{
    const std::string all = log.Text();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(ToolParameter, ValuesOfEveryType)
{
    VeTest::LogCapture log;
    EXPECT_EQ(Parse("int", "42x")->Get<int32_t>(), 42);
    EXPECT_FLOAT_EQ(Parse("float", "2.5")->Get<float>(), 2.5f);
    EXPECT_EQ(Parse("string", " a b ")->Get<std::string>(), " a b ");
    EXPECT_EQ(Parse("vec2", "1 2")->Get<glm::vec2>(), glm::vec2(1, 2));
    EXPECT_EQ(Parse("vec3", "1 2")->Get<glm::vec3>(), glm::vec3(1, 2, 0));
    EXPECT_EQ(Parse("vec3", "1,2,3")->Get<glm::vec3>(), glm::vec3(1, 0, 0));
    EXPECT_EQ(Parse("vec4", "1 2 3 4 5")->Get<glm::vec4>(), glm::vec4(1, 2, 3, 4));
    // Quaternions are written w x y z, as every settings text of the engine.
    const glm::quat identity = Parse("quat", "1 0 0 0")->Get<glm::quat>();
    EXPECT_EQ(identity, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    const glm::mat3 m3 = Parse("mat3", "1 2 3 4 5 6 7 8 9")->Get<glm::mat3>();
    EXPECT_EQ(m3[0], glm::vec3(1, 2, 3));
    const glm::mat4 m4 = Parse("mat4", "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1")->Get<glm::mat4>();
    EXPECT_EQ(m4[3], glm::vec4(5, 6, 7, 1));
    EXPECT_EQ(Parse("Vec3", "1 2 3"), nullptr);
    EXPECT_EQ(Parse("", "1"), nullptr);
    EXPECT_EQ(MakeVec4Parameter("0.5 1 2 3")->m_value, glm::vec4(0.5f, 1, 2, 3));

    pugi::xml_document document;
    document.load_string(R"(<c><parameter name="a" type="int" value="1"/>
        <parameter name="a" type="int" value="2"/><parameter name="b" type="nope" value="1"/></c>)");
    const ToolParameterMap map = ReadToolParameters(document.child("c"));
    EXPECT_EQ(map.Find("a").Get<int32_t>(), 2);
    EXPECT_TRUE(map.Contains("b"));
    EXPECT_TRUE(map.Find("b").IsNull());
    EXPECT_TRUE(map.Find("missing").IsNull());
    EXPECT_EQ(map.Find("missing").Get<glm::vec3>(), glm::vec3(0.0f));
    EXPECT_EQ(map.Find("missing").Get<std::string>(), "");
}

TEST_F(ToolFactoryTest, BuildsBothHandsOfEveryToolTwiceAndListsThemByOrder)
{
    VeTest::LogCapture log;
    VeTest::FakeToolchainHost host;
    ToolFactory factory(&host);
    factory.ReadToolsFromText(R"(<tools>
  <tool name="b" order="0x10" displayName="B tool" icon="i" voiceCmd="bee">
    <description text="about b"/>
    <component class="DefaultToolDevices" inputmode="Queue" priority="3"/>
    <component class="LinePointerComponent" inputmode="queue" priority="-2"/>
  </tool>
  <premium_tool name="a" order="letters"><component class="DefaultToolScene"/></premium_tool>
  <other name="skipped"/>
  <tool name="ToolSelector" order="-5"/>
  <tool name="c"/>
</tools>)",
                              "test.xml", {});
    const std::vector<std::pair<std::string, int>> expected = {{"a", 0}, {"c", 0}, {"b", 16}};
    EXPECT_EQ(factory.GetToolList(), expected);
    std::shared_ptr<Tool> p = factory.FindPrimaryTool("b");
    std::shared_ptr<Tool> s = factory.FindSecondaryTool("b");
    ASSERT_TRUE(p && s);
    EXPECT_NE(p, s);
    EXPECT_TRUE(p->IsPrimary());
    EXPECT_FALSE(s->IsPrimary());
    EXPECT_EQ(p->GetInfoList(), (std::vector<std::string>{"i", "B tool", "about b"}));
    EXPECT_EQ(p->GetVoiceCommand(), "bee");
    DefaultToolDevices* devices = p->Find<DefaultToolDevices>();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->GetInputMode(), ToolchainComponent::Always);
    EXPECT_EQ(devices->GetPriority(), 3);
    EXPECT_EQ(p->GetInputComponents().size(), 2u);
    EXPECT_EQ(p->GetInputComponents()[1]->GetInputMode(), ToolchainComponent::Queue);
    EXPECT_NE(factory.GetRemoteTool("b", true), p);
    EXPECT_NE(factory.GetRemoteTool("b", true), nullptr);
    EXPECT_NE(factory.GetRemoteTool("b", false), factory.GetRemoteTool("b", true));
    EXPECT_NE(factory.FindPrimaryTool("ToolSelector"), nullptr);
    EXPECT_EQ(factory.GetPrimaryTool("unknown"), nullptr);
    EXPECT_EQ(factory.GetToolList().size(), 3u);
    // The remote set's scenes load at once; the local ones on their first lookup.
    EXPECT_FALSE(factory.GetRemoteTool("a", true)->IsScenePending());
    EXPECT_TRUE(factory.FindPrimaryTool("a")->IsScenePending());
    EXPECT_FALSE(factory.GetPrimaryTool("a")->IsScenePending());
    EXPECT_EQ(log.Text(), "") << log.Text();
}

// Hosts read tool documents without a window: the radial menus, whose document and icon
// make GL objects, are built without them instead of calling into a GL that is not there.
TEST_F(ToolFactoryTest, RadialMenusReadWithoutAGLContextHaveNoRoot)
{
    ASSERT_FALSE(OpenGL::Get().IsLoaded());
    VeTest::LogCapture log;
    VeTest::FakeToolchainHost host;
    ToolFactory factory(&host);
    factory.ReadToolsFromText(R"(<tools><tool name="menus">
  <component class="RadialMenuComponent"/><component class="HexaRadialMenuComponent"/>
</tool></tools>)",
                              "Toolchain.xml", {});
    for (const std::shared_ptr<Tool>& tool :
         {factory.GetPrimaryTool("menus"), factory.GetSecondaryTool("menus")})
    {
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->Find<RadialMenuComponent>(), nullptr);
        ASSERT_NE(tool->Find<HexaRadialMenuComponent>(), nullptr);
        EXPECT_EQ(tool->Find<RadialMenuComponent>()->GetRoot(), nullptr);
        EXPECT_EQ(tool->Find<HexaRadialMenuComponent>()->GetRoot(), nullptr);
    }
}

TEST_F(ToolFactoryTest, DamagedDocumentsKeepWhatTheyCanAndSayWhyWithToolAndLine)
{
    std::string deep = "<tools>\n<tool name=\"deep\">";
    for (int i = 0; i < 200; ++i)
        deep += "<n>";
    for (int i = 0; i < 200; ++i)
        deep += "</n>";
    deep += "</tool>\n<tool name=\"after\"/>\n</tools>";
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> tools;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"unknown classes warn once per class and tool",
         "<tools>\n<tool name=\"t\">\n<component class=\"CutPlane\"/>\n<component "
         "class=\"CutPlane\"/>\n<component class=\"DefaultToolDevices\"/>\n</tool>\n</tools>",
         {"t"},
         {"tool \"t\" at line 3 names the component class \"CutPlane\", which is not built"}},
        {"repeated names replace and say so",
         "<tools>\n<tool name=\"t\"/>\n<tool name=\"t\" order=\"4\"/>\n</tools>",
         {"t"},
         {"tool \"t\" at line 3 repeats an earlier name"}},
        {"missing attributes",
         "<tools>\n<tool>\n<component/>\n</tool>\n</tools>",
         {""},
         {"the tool at line 2 has no name", "a component of tool \"\" at line 3 names no class"}},
        {"cut documents keep the tools before the damage",
         "<tools>\n<tool name=\"whole\"/>\n<tool name=\"cut\" order=\"1\"><component class=\"Def",
         {"whole", "cut"},
         {"at line 3; the tools before it are read"}},
        {"nesting too deep", deep, {"after"}, {"tool \"deep\" at line 2 nests deeper than 64"}},
        {"not XML at all", std::string("\xff\xfe\x00<", 4), {}, {"at line 1"}},
        {"no tools element", "<tool name=\"x\"/>", {}, {}},
    };
    for (const Case& c : cases)
    {
        VeTest::LogCapture log;
        VeTest::FakeToolchainHost host;
        ToolFactory factory(&host);
        factory.ReadToolsFromText(c.text, "Toolchain.xml", {});
        std::vector<std::string> names;
        for (const auto& [name, order] : factory.GetToolList())
            names.push_back(name);
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = c.tools;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.what;
        for (const std::string& reason : c.reasons)
            EXPECT_EQ(CountLines(log, reason), 1u) << c.what << "\n" << log.Text();
        if (c.reasons.empty())
        {
            EXPECT_EQ(log.Text(), "") << c.what;
        }
    }
}

TEST_F(ToolFactoryTest, AMissingDocumentLeavesBothSetsEmptyWithOneReport)
{
    VeTest::LogCapture log;
    VeTest::FakeToolchainHost host;
    ToolFactory factory(&host);
    factory.ReadTools({});
    EXPECT_TRUE(factory.GetToolList().empty());
    EXPECT_EQ(factory.GetRemoteTool("transformTool", true), nullptr);
    EXPECT_EQ(CountLines(log, "Missing file: Toolchain.xml"), 1u) << log.Text();
}

TEST_F(ToolFactoryTest, TheShippedDocumentBuildsTheSlotToolsOfBuiltClassesOnly)
{
    VeTest::LogCapture log;
    VeTest::FakeToolchainHost host;
    ToolFactory factory(&host);
    factory.ReadToolsFromText(VeTest::ShippedToolDocument(), "Toolchain.xml", {});
    const std::vector<std::pair<std::string, int>> expected = {
        {"transformTool", 0},      {"CutplaneTool", 1},
        {"CoordinateTool", 20},    {"CountingTool", 21},
        {"DrawingTool", 22},       {"DecoratorTool", 23},
        {"SWCTool", 24},           {"RoiTool", 25},
        {"NarratorTool", 26},      {"MultiplayerTool", 27},
        {"VoiceRecorderTool", 28}, {"MeasuringTool", 29},
        {"LabelTool", 30},         {"BlockSelectorTool", 31},
        {"DVIDSliceTool", 32},     {"MeshCorrectorTool", 33},
        {"KeyFrame Tool", 34},     {"CameraTool", 35},
        {"DroneDirectorTool", 36}, {"ExerciseCreatorTool", 37},
        {"MeshSelectorTool", 38},  {"MeshReviewTool", 39},
        {"ProofreadTool", 40},     {"MultivariateDataTool", 41},
        {"RayCasterTool", 42},     {"PointTracerTool", 43},
        {"OnionTrackerTool", 44},  {"None", 100}};
    EXPECT_EQ(factory.GetToolList(), expected);
    // The tool modules' classes enter the registry from the application, so here the
    // tools load without them, each named once per tool (the transform tool's own scene is
    // read as the default scene, see ShippedToolDocument).
    std::vector<std::string> warnings;
    for (const std::string& call : log.Calls())
        if (call.find("which is not built") != std::string::npos)
            warnings.push_back(call);
    // Every tool moves the user; after that, each tool's own classes in document order.
    std::vector<std::string> missing;
    for (const std::vector<std::string>& own : std::vector<std::vector<std::string>>{
             {"TransformationTool", "TransformationToolMenuHandler"},
             {"CutPlane", "CutPlaneToolMenuHandler", "CutPlaneToolScene"},
             {"CoordinateToolMenuHandler", "CoordinateReaderScene"},
             {"CountingToolLogic", "CountingToolMenuHandler", "CountingToolScene"},
             {"DrawingToolLogic", "DrawingToolMenuHandler"},
             {"DecoratorToolLogic", "DecoratorToolMenuHandler", "DecoratorToolScene"},
             {"SWCToolLogic", "SWCToolMenuHandler", "SWCToolScene"},
             {"RoiToolLogic", "RoiToolMenuHandler", "RoiToolScene"},
             {"NarratorToolLogic", "NarratorToolMenuHandler"},
             {"MultiplayerToolLogic", "MultiplayerToolMenuHandler"},
             {"VoiceRecorderToolLogic", "VoiceRecorderToolMenuHandler"},
             {"MeasuringToolLogic", "MeasuringToolMenuHandler", "MeasuringToolScene"},
             {"LabelToolLogic", "LabelToolMenuHandler"},
             {"BlockSelectorToolLogic", "BlockSelectorToolMenuHandler"},
             {"DVIDSliceToolLogic", "DVIDSliceToolMenuHandler", "DVIDSliceToolScene"},
             {"MeshCorrectorToolLogic", "MeshCorrectorToolMenuHandler", "MeshCorrectorToolScene"},
             {"KeyFrameToolLogic", "KeyFrameToolMenuHandler", "KeyFrameToolScene"},
             {"CameraToolLogic", "CameraToolMenuHandler"},
             {"DroneDirectorToolLogic", "DroneDirectorToolMenuHandler", "DroneDirectorToolScene"},
             {"ExerciseCreatorToolLogic", "ExerciseCreatorToolMenuHandler"},
             {"MeshSelectorToolLogic", "MeshMover", "MeshSelectorToolMenuHandler"},
             {"MeshReviewToolLogic", "MeshReviewToolMenuHandler", "MeshReviewToolScene"},
             {"ProofreadToolLogic", "ProofreadToolScene"},
             {"MultivariateDataToolLogic", "MultivariateDataToolMenuHandler"},
             {"RayCasterToolLogic", "RayCasterToolMenuHandler"},
             {"PointTracerLogic", "PointTracerToolMenuHandler", "PointTracerToolScene"},
             {"OnionTrackerToolLogic", "OnionTrackerToolMenuHandler", "OnionTrackerToolScene"},
             {}})
    {
        missing.push_back("SwipeControlComponent");
        missing.push_back("TeleportComponent");
        missing.insert(missing.end(), own.begin(), own.end());
    }
    ASSERT_EQ(warnings.size(), missing.size()) << log.Text();
    for (size_t i = 0; i < missing.size(); ++i)
        EXPECT_NE(warnings[i].find("\"" + missing[i] + "\""), std::string::npos)
            << i << ": " << warnings[i];
    DefaultToolScene* scene = factory.FindPrimaryTool("transformTool")->GetScene();
    ASSERT_NE(scene, nullptr);
    const ControllerModel& model = scene->GetModel();
    EXPECT_EQ(model.m_viveModel, "models/controllers/vive.bdae");
    EXPECT_EQ(model.m_reverbModelRight, "models/controllers/reverbRight.bdae");
    ASSERT_EQ(model.m_movingParts.size(), 3u);
    EXPECT_EQ(model.m_movingParts[0].m_translate, 0);
    EXPECT_EQ(model.m_movingParts[0].m_inputKind, 1);
    EXPECT_EQ(model.m_movingParts[0].m_axisIndex, 1);
    EXPECT_EQ(model.m_movingParts[1].m_inputKind, 2);
    EXPECT_EQ(model.m_movingParts[1].m_button, 2);
    EXPECT_EQ(model.m_movingParts[2].m_axisY, glm::vec3(0, 0, -1));
    EXPECT_FALSE(scene->IsTraceModel());
}
