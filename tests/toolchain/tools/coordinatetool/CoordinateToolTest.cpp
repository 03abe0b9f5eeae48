// The coordinate tool's classes in the registry and on their own, without the engine.
#include "toolchain/tools/coordinatetool/CoordinateTool.h"

#include "support/LogCapture.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/coordinatetool/CoordinateReaderScene.h"
#include "toolchain/tools/coordinatetool/CoordinateToolMenuHandler.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <pugixml.hpp>

TEST(CoordinateToolRegistration, TheClassesTakeTheirPlacesInTheFullListWhateverTheCallOrder)
{
    // The tool chain's own classes were registered while the program loaded; these come
    // later and still land where the full list puts them.
    RegisterCoordinateTool();
    RegisterCoordinateTool();
    const std::vector<std::string>& order = ToolchainClassRegistry::GetRegistrationOrder();
    EXPECT_EQ(std::count(order.begin(), order.end(), "CoordinateReaderScene"), 1);
    // The neighbours among the tool chain's and this module's classes: the other tool
    // modules' classes (registered when a session of this program started the application)
    // may stand between them.
    const auto otherModule = [](const std::string& name)
    {
        for (const char* prefix :
             {"Counting",       "CutPlane",     "Drawing",      "Decorator",     "SWC",
              "Transformation", "SwipeControl", "Teleport",     "Roi",           "Measuring",
              "Label",          "Narrator",     "Multiplayer",  "VoiceRecorder", "ExerciseCreator",
              "DroneDirector",  "Camera",       "KeyFrame",     "Mesh",          "BlockSelector",
              "DVIDSlice",      "Proofread",    "Multivariate", "RayCaster",     "PointTracer",
              "OnionTracker"})
            if (name.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    std::vector<std::string> own;
    for (const std::string& name : order)
        if (!otherModule(name))
            own.push_back(name);
    auto at = [&](const char* name)
    { return std::find(own.begin(), own.end(), name) - own.begin(); };
    EXPECT_EQ(at("CoordinateReaderScene"), at("LinePointerComponent") + 1);
    EXPECT_EQ(at("HexaRadialMenuComponent"), at("CoordinateReaderScene") + 1);
    EXPECT_EQ(at("CoordinateToolMenuHandler"), at("RadialMenuComponent") + 1);
    EXPECT_EQ(at("MovementComponent"), at("CoordinateToolMenuHandler") + 1);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(),
                               [](const std::string& a, const std::string& b) {
                                   return ToolchainClassRegistry::ListPosition(a) <
                                          ToolchainClassRegistry::ListPosition(b);
                               }));

    // The log lists them in that order.
    VeTest::LogCapture log;
    ToolchainClassRegistry::LogRegisteredClasses();
    std::vector<std::string> logged;
    for (const std::string& call : log.Calls())
        if (auto p = call.find("Registered toolchain class: "); p != std::string::npos)
            logged.push_back(call.substr(p + 28));
    EXPECT_EQ(logged, order);

    NullToolchainHost host;
    Tool tool(&host, "CoordinateTool");
    EXPECT_NE(dynamic_cast<CoordinateReaderScene*>(
                  CreateToolchainComponent(&tool, "CoordinateReaderScene")),
              nullptr);
    EXPECT_EQ(tool.GetScene(), tool.Find<DefaultToolScene>());
    EXPECT_NE(dynamic_cast<CoordinateToolMenuHandler*>(
                  CreateToolchainComponent(&tool, "CoordinateToolMenuHandler")),
              nullptr);
    EXPECT_NE(tool.GetMenuHandler(), nullptr);
}

TEST(CoordinateReaderScene, StartsInTheRoomAndTogglesOnTheTouchPadRelease)
{
    RegisterCoordinateTool();
    VeTest::LogCapture log;
    NullToolchainHost host;
    Tool tool(&host, "CoordinateTool");
    auto* scene = static_cast<CoordinateReaderScene*>(
        CreateToolchainComponent(&tool, "CoordinateReaderScene"));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetCoordinateSystem(), "");
    // A component element without the controller description: the default, one warning
    // naming the tool and the parameter.
    pugi::xml_document document;
    document.load_string("<component class=\"CoordinateReaderScene\" />");
    scene->ReadParameters(document.child("component"));
    EXPECT_EQ(scene->GetCoordinateSystem(), "World");
    EXPECT_EQ(scene->GetUnit(), "m");
    std::vector<std::string> warnings;
    for (const std::string& call : log.Calls())
        if (call.find("has no usable parameter") != std::string::npos)
            warnings.push_back(call);
    ASSERT_EQ(warnings.size(), 1u) << log.Text();
    EXPECT_NE(warnings[0].find("CoordinateTool"), std::string::npos);
    EXPECT_NE(warnings[0].find("\"handlePrimary\""), std::string::npos);

    // Only the touch pad's release toggles (and is consumed); the trigger's is passed on.
    struct Step
    {
        int button;
        bool consumed;
        const char* system;
    };
    const Step steps[] = {{3, true, "Object"},
                          {4, false, "Object"},
                          {2, false, "Object"},
                          {3, true, "World"},
                          {0, false, "World"}};
    for (const Step& step : steps)
    {
        EXPECT_EQ(scene->OnButtonUnpress(nullptr, nullptr, step.button), step.consumed)
            << step.button;
        EXPECT_EQ(scene->GetCoordinateSystem(), step.system) << step.button;
    }
    EXPECT_FALSE(scene->OnButtonPress(nullptr, nullptr, 3));
    EXPECT_FALSE(scene->OnButtonTouch(nullptr, nullptr, 3));
    EXPECT_EQ(scene->GetCoordinateSystem(), "World");
    // Without a project the update leaves the read-out as it was.
    scene->Update(0.011f);
    EXPECT_EQ(scene->GetPosition(), glm::vec3(0.0f));
}

TEST(CoordinateReaderScene, TheScreenLinesCarryTheSystemUnitAndTwoDecimals)
{
    EXPECT_EQ(CoordinateReaderScene::SystemLine("Object", "\xCE\xBCm"),
              "CoordSys: <c#a0a010ff>Object / \xCE\xBCm</c>");
    EXPECT_EQ(CoordinateReaderScene::ValueLines(glm::vec3(1.005f, -0.25f, 12345.678f)),
              "<c#a0a010ff>1.00</c><n><c#a0a010ff>-0.25</c><n><c#a0a010ff>12345.68</c>");
    // Nothing that rounds to zero shows a minus sign.
    EXPECT_EQ(CoordinateReaderScene::ValueLines(glm::vec3(-0.001f, 0.0f, -0.0f)),
              "<c#a0a010ff>0.00</c><n><c#a0a010ff>0.00</c><n><c#a0a010ff>0.00</c>");
}
