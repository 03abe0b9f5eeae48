#include "guiactors/GuiActors.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qescene/RenderProxy.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace
{
glm::vec4 Linear(glm::vec4 c)
{
    return {std::pow(c.r, 2.2f), std::pow(c.g, 2.2f), std::pow(c.b, 2.2f), c.a};
}

class GuiActors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool added = []
        {
            Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
            return true;
        }();
        (void)added;
        GUILoader::Instance().SetGuiFolder("Menus/");
        RegisterGuiActors();
    }
    std::unique_ptr<GuiActor> Make(const char* name)
    {
        const GuiActor* prototype = GUILoader::Instance().FindActor(name);
        EXPECT_NE(prototype, nullptr) << name;
        return std::unique_ptr<GuiActor>(prototype ? prototype->Clone() : new GuiActor());
    }
};
} // namespace

TEST_F(GuiActors, RegistrationIsLoggedForEveryClass)
{
    VeTest::LogCapture log;
    RegisterGuiActors();
    for (const char* name : {"SlidingButton", "HighlightGrowButton", "VRSelectorButtom",
                             "NavBarButton", "TransparentBackgroundButton"})
        EXPECT_TRUE(log.Contains(std::string("Registered GUI actor ") + name + " class")) << name;
}

TEST_F(GuiActors, EachClassActsWhileHighlighted)
{
    RenderProxy proxy;
    glm::vec2 half(40, 10), centre(100, 50);
    auto sliding = Make("SlidingButton");
    sliding->Update(0.1f, proxy, half, centre, true, false, false);
    EXPECT_EQ(centre, glm::vec2(112, 50));
    sliding->Update(0.1f, proxy, half, centre, false, false, false);
    EXPECT_EQ(centre, glm::vec2(112, 50));

    for (const char* grower : {"HighlightGrowButton", "VRSelectorButtom"})
    {
        glm::vec2 h(40, 10), c(0, 0);
        auto actor = Make(grower);
        actor->Update(0.1f, proxy, h, c, true, false, false);
        EXPECT_FLOAT_EQ(h.x, 41.2f);
        EXPECT_FLOAT_EQ(h.y, 10.3f);
        actor->SetActive(false);
        actor->Update(0.1f, proxy, h, c, true, false, false);
        EXPECT_FLOAT_EQ(h.x, 41.2f);
    }
    const glm::vec4 button = GUILoader::Instance().GetColorVariable("Button");
    {
        glm::vec2 h(40, 10), c(0, 0);
        auto nav = Make("NavBarButton");
        nav->Update(0.1f, proxy, h, c, true, false, false);
        const glm::vec4 expected = Linear(button * 1.25f);
        EXPECT_NEAR(proxy.GetColor().r, expected.r, 1e-5);
        EXPECT_NEAR(proxy.GetColor().a, expected.a, 1e-5); // not clamped
    }
    {
        glm::vec2 h(40, 10), c(0, 0);
        auto transparent = Make("TransparentBackgroundButton");
        transparent->SetActive(false);
        transparent->Update(0.1f, proxy, h, c, true, false, true);
        EXPECT_EQ(h, glm::vec2(40, 10));                         // inactive: no growth
        EXPECT_NEAR(proxy.GetColor().g, Linear(button).g, 1e-5); // selected: "Button"
        transparent->Update(0.1f, proxy, h, c, false, false, false);
        EXPECT_EQ(proxy.GetColor(), glm::vec4(0)); // "Transparent"
        transparent->SetActive(true);
        transparent->Update(0.1f, proxy, h, c, true, false, false);
        EXPECT_FLOAT_EQ(h.x, 41.2f);
    }
}
