// The controller button labels: the constants file, which marks each headset type draws and
// where, the switches that hide them, and data gaps that skip a mark instead of stopping the
// frame.
#include "toolchain/toolfactory/ControllerButtonLabels.h"
#include "ToolchainFakes.h"
#include "configsettings/ConfigManager.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"
#include "toolchain/Tool.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/toolfactory/ToolParameter.h"

#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
std::string ShippedConstants()
{
    std::ifstream in(std::filesystem::path(VE_PROJECT_DIR) / "data" / "ControllerConstants.xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ControllerButtonLabels, TheConstantsFileFillsTheMapsByItsKeyForms)
{
    VeTest::FakeToolchainHost host;
    ControllerButtonLabels labels(&host);
    labels.LoadConstantsFromText(R"(<constants>
  <colors><vec4 name="font_color" value="1 2 3 4"/><vec4 name="shared" value="1 1 1 1"/></colors>
  <offsets>
    <device name="oculus"><vec4 name="_r_menu_ref_offset" value="0.1 0.2 0.3 1"/></device>
    <component name="sha"><vec4 name="red" value="9 9 9 9"/></component>
  </offsets>
  <strings>
    <tool name="pen_"><string name="menu_str" value="Open"/><string name="dial_str" state="" value="Zoom"/>
      <string name="trigger_str" state="12" value="Draw"/></tool>
  </strings>
  <newStrings>
    <tool name="pen_">
      <string name="menu_str_0" state="0" action="Tap" description="Ignored"/>
      <string name="trigger_str_1" state="12" action="Pull" description="Ink"/>
      <string name="dial_str_0" action="" description="No action"/>
      <string name="grip_str_1" action="Squeeze" description=""/>
    </tool>
  </newStrings>
  <icons><icon name="menu_icon" value="menu.pvr"/></icons>
</constants>)");
    const auto& vectors = labels.GetVectors();
    EXPECT_EQ(vectors.at("font_color"), glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(vectors.at("oculus_r_menu_ref_offset"), glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));
    // Colours and component offsets share the map: the later equal key wins.
    EXPECT_EQ(vectors.at("shared"), glm::vec4(9.0f));
    // A missing or empty state is state 0; numbers have no padding.
    EXPECT_EQ(labels.GetTexts().at("pen_menu_str0"), "Open");
    EXPECT_EQ(labels.GetTexts().at("pen_dial_str0"), "Zoom");
    EXPECT_EQ(labels.GetTexts().at("pen_trigger_str12"), "Draw");
    const auto& actions = labels.GetActions();
    // The fixed entries win over the file.
    EXPECT_EQ(actions.at("pen_menu_str_00"),
              std::make_pair(std::string("Press"), std::string("Menu")));
    EXPECT_EQ(actions.at("pen_menu_str_10").second, "Voice Command");
    EXPECT_EQ(actions.at("pen_mic_str0").first, "Hold");
    EXPECT_EQ(actions.at("pen_trigger_str_112").second, "Ink");
    // An empty action stores nothing; an empty description is stored (and draws nothing).
    EXPECT_EQ(actions.count("pen_dial_str_00"), 0u);
    EXPECT_EQ(actions.at("pen_grip_str_10").second, "");
    EXPECT_EQ(labels.GetIcons().at("menu_icon"), "menu.pvr");
}

TEST(ControllerButtonLabels, DeviceColumnsOfEveryHardwareType)
{
    const std::tuple<int32_t, const char*, const char*> cases[] = {
        {0, "vive", "vive"},     {1, "oculus", "oculus"}, {2, "win", "win"},
        {3, "reverb", "reverb"}, {4, "vive", "oculus"},   {5, "vive", "oculus"},
        {7, "vive", "oculus"},   {-1, "vive", "oculus"}};
    for (const auto& [type, text, other] : cases)
    {
        EXPECT_EQ(ControllerButtonLabels::TextLabelDevice(type), text) << type;
        EXPECT_EQ(ControllerButtonLabels::TemplateDevice(type), other) << type;
    }
}

class LabelsRig : public testing::Test
{
protected:
    LabelsRig() : m_tool(&m_host, "transformTool")
    {
        m_tool.SetPrimary(true);
        m_tool.SetInfo("faceIcon.pvr", "Transform", "");
        m_controller->SetIsRight(true);
        m_controller->SetPosition(glm::vec3(0.2f, 1.0f, -0.3f));
        m_controller->SetOrientation(glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0)));
        m_host.world.SetTranslation(glm::vec3(1.0f, 2.0f, 0.0f));
        m_labels.LoadConstantsFromText(ShippedConstants());
        m_host.selectorState = 3;
    }
    // Icons are textures: the rig draws in a GL context of its own.
    void SetUp() override
    {
        if (!m_scene.Valid())
            GTEST_SKIP() << m_scene.Error();
    }
    // The world point of a controller-space offset of the shipped file.
    glm::vec3 At(const std::string& key) const
    {
        const glm::vec4 o = m_labels.GetVectors().at(key);
        return m_host.world.TransformPoint(m_controller->GetPosition() +
                                           glm::vec3(m_controller->GetOrientation() * o));
    }
    void Frame()
    {
        m_host.renderer.Clear(false);
        m_labels.Update(m_controller, &m_tool);
    }
    std::vector<std::string> Labels()
    {
        std::vector<std::string> texts;
        for (const std::string& call : m_host.calls)
            if (call.rfind("Label ", 0) == 0)
                texts.push_back(call.substr(6));
        m_host.calls.clear();
        return texts;
    }

    VeTest::EngineScene m_scene{16, 16};
    VeTest::ConfigSandbox m_config;
    VeTest::FakeToolchainHost m_host;
    Tool m_tool;
    std::shared_ptr<VeTest::ScriptedController> m_controller =
        std::make_shared<VeTest::ScriptedController>("right");
    ControllerButtonLabels m_labels{&m_host};
};

TEST_F(LabelsRig, TextLabelsAndIconsOfEachHeadsetTypeSitAtTheirOffsets)
{
    struct Case
    {
        int32_t type;
        const char* anchor;    // the menu label's anchor key
        const char* reference; // its leader line's other end
        const char* menuIcon;  // the menu icon's reference key
        size_t icons;
    };
    const Case cases[] = {
        {0, "vive_menu_offset", "vive_menu_ref_offset", "vive_menu_ref_offset", 1},
        {2, "win_r_menu_offset", "win_r_menu_ref_offset", "win_r_menu_ref_offset", 1},
        {3, "reverb_r_menu_offset", "reverb_r_menu_ref_offset", "reverb_r_menu_ref_offset", 2},
        {4, "vive_menu_offset", "vive_menu_ref_offset", "oculus_r_menu_ref_offset", 2},
        {5, "vive_menu_offset", "vive_menu_ref_offset", "oculus_r_menu_ref_offset", 1},
    };
    for (const Case& c : cases)
    {
        m_host.vr.type = c.type;
        Frame();
        const auto& v = m_host.renderer.GetVertices();
        const auto& billboards = m_host.renderer.GetBillboards();
        // Menu, grip, trigger and the dial's "Teleport" (and the Reverb's face, which has no
        // text here): one billboard and one leader line each.
        ASSERT_EQ(billboards.size(), 4u) << c.type;
        EXPECT_EQ(Labels(),
                  (std::vector<std::string>{"Menu", "Switch tool", "Grab and move", "Teleport"}))
            << c.type;
        const glm::vec3 anchor = v[size_t(billboards[0].vertex)].position;
        EXPECT_LT(glm::distance(anchor, At(c.anchor)), 1e-5f) << c.type;
        EXPECT_FLOAT_EQ(v[size_t(billboards[0].vertex)].size, 0.00065f);
        const auto& lines = m_host.renderer.GetLineIndices();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_LT(glm::distance(v[size_t(lines[1])].position, At(c.reference)), 1e-5f) << c.type;
        EXPECT_EQ(v[size_t(lines[1])].GetColour(), glm::ivec4(255, 255, 255, 10));
        // The menu icon's first corner: 6 mm left of and below its reference, lifted by e.
        const auto& icons = m_host.renderer.GetAlphaBillboards();
        // Three corners each, taken in threes.
        ASSERT_EQ(icons.size(), 3 * c.icons) << c.type;
        const glm::vec4 r = m_labels.GetVectors().at(c.menuIcon);
        const glm::vec3 corner = m_host.world.TransformPoint(
            m_controller->GetPosition() +
            glm::vec3(m_controller->GetOrientation() *
                      glm::vec4(r.x - 0.006f, r.y - 0.0038567258f + 0.0001f,
                                r.z - 0.004596267f - 0.0001f, 1.0f)));
        EXPECT_LT(glm::distance(v[size_t(icons[0].vertex)].position, corner), 1e-5f) << c.type;
        EXPECT_EQ(icons[0].rectangle, glm::ivec4(96, 96, 0, 0));
    }
}

TEST_F(LabelsRig, SwitchesHideLabelsButNeverTheIcons)
{
    m_host.vr.type = 0;
    ConfigManager::SetBoolVariable("showButtonLabels", false);
    Frame();
    EXPECT_TRUE(m_host.renderer.GetBillboards().empty());
    EXPECT_EQ(m_host.renderer.GetAlphaBillboards().size(), 3u); // the menu icon's corners
    ConfigManager::SetBoolVariable("showButtonLabels", true);
    m_host.capturing = true;
    Frame();
    EXPECT_TRUE(m_host.renderer.GetBillboards().empty());
    m_host.capturing = false;
    // "Teleport" goes with the hand's teleport switch, demo mode and exhibit mode.
    const auto teleportShown = [&]
    {
        Frame();
        const std::vector<std::string> texts = Labels();
        return std::find(texts.begin(), texts.end(), "Teleport") != texts.end();
    };
    EXPECT_TRUE(teleportShown());
    ConfigManager::SetBoolVariable("primaryTeleport", false);
    EXPECT_FALSE(teleportShown());
    ConfigManager::SetBoolVariable("primaryTeleport", true);
    ConfigManager::SetBoolVariable("demoMode", true);
    EXPECT_FALSE(teleportShown());
    ConfigManager::SetBoolVariable("demoMode", false);
    m_host.exhibitMode = true;
    EXPECT_FALSE(teleportShown());
    m_host.exhibitMode = false;
    EXPECT_TRUE(teleportShown());
    // The secondary hand's key does not hide the primary hand's label.
    ConfigManager::SetBoolVariable("secondaryTeleport", false);
    EXPECT_TRUE(teleportShown());
}

TEST_F(LabelsRig, AnOpenRadialMenuReplacesTheLabelsWithItsOwn)
{
    m_host.vr.type = 0;
    RadialMenuComponent* menu = m_tool.AddComponent<RadialMenuComponent>();
    menu->SetButtonLabel(RadialUp, "Undo");
    menu->SetButtonLabel(RadialRight, "Redo");
    m_host.radialTransforms[1] =
        glm::translate(glm::mat4(1.0f), m_host.world.TransformPoint(glm::vec3(0.0f, 1.2f, -0.5f)));
    m_host.visibleViews = 1u << 11;
    Frame();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Undo", "Redo"}));
    const auto& v = m_host.renderer.GetVertices();
    const auto& billboards = m_host.renderer.GetBillboards();
    ASSERT_EQ(billboards.size(), 2u);
    // Placed in the radial menu's frame, without leader lines; the icon is still drawn.
    const glm::vec4 up = m_labels.GetVectors().at("radialMenu_up_offset");
    EXPECT_LT(
        glm::distance(v[size_t(billboards[0].vertex)].position,
                      m_host.world.TransformPoint(glm::vec3(0.0f, 1.2f, -0.5f) + glm::vec3(up))),
        1e-5f);
    EXPECT_TRUE(m_host.renderer.GetLineIndices().empty());
    EXPECT_EQ(m_host.renderer.GetAlphaBillboards().size(), 3u); // the menu icon's corners
    // The secondary hand's view does not count for the primary controller.
    m_host.visibleViews = 1u << 10;
    Frame();
    EXPECT_EQ(Labels().size(), 4u);
}

TEST_F(LabelsRig, DataGapsAndUnknownHeadsetsSkipMarksWithOneReport)
{
    VeTest::LogCapture log;
    ControllerButtonLabels sparse(&m_host);
    sparse.LoadConstantsFromText("<constants><icons><icon name=\"menu_icon\" value=\"m.pvr\"/>"
                                 "</icons></constants>");
    for (int32_t type : {0, 1, 2, 3, 4, 5, 9, -3})
    {
        m_host.vr.type = type;
        for (int frame = 0; frame < 2; ++frame)
        {
            m_host.renderer.Clear(false);
            EXPECT_NO_THROW(sparse.Update(m_controller, &m_tool)) << type;
            EXPECT_TRUE(m_host.renderer.GetAlphaBillboards().empty());
            // No icon corner left over for the next emission.
            EXPECT_EQ(m_host.renderer.GetVertexMark(),
                      int32_t(m_host.renderer.GetVertices().size()))
                << type;
        }
    }
    // Each missing key once: the menu icon's reference of each device and hand form.
    const std::string text = log.Text();
    EXPECT_NE(text.find("\"vive_menu_ref_offset\""), std::string::npos);
    EXPECT_EQ(text.find("\"vive_menu_ref_offset\""), text.rfind("\"vive_menu_ref_offset\""));
    // The face icon of a tool without one, and a damaged document, draw nothing either.
    Tool bare(&m_host, "bare");
    bare.SetPrimary(true);
    ControllerButtonLabels damaged(&m_host);
    damaged.LoadConstantsFromText("<constants><offsets><device name=\"oculus\"><vec4 "
                                  "name=\"_r_face_ref_offset\" value=\"x\"/>");
    m_host.vr.type = 1;
    m_host.renderer.Clear(false);
    EXPECT_NO_THROW(damaged.Update(m_controller, &bare));
    EXPECT_TRUE(m_host.renderer.GetAlphaBillboards().empty());
    EXPECT_NE(log.Text().find("No icon for the controller's face button"), std::string::npos);
    // Nothing at all before a load.
    ControllerButtonLabels unloaded(&m_host);
    m_host.renderer.Clear(false);
    unloaded.Update(m_controller, &m_tool);
    EXPECT_TRUE(m_host.renderer.GetVertices().empty());
}

} // namespace
