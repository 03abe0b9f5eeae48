#include "configsettings/ConfigManager.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "keyframes/KeyFrameTestSupport.h"
#include "support/ConfigSandbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using KeyFrameTest::FakeProject;
using KeyFrameTest::FakeServices;

// A project's render settings with one render, with or without a "Performance" slider;
// the shared catalogue comes back as it was.
class CaptureRenders
{
public:
    explicit CaptureRenders(bool withPerformance) : m_saved(RenderSchemes::GetRenders())
    {
        RenderSchemes::Render render;
        if (withPerformance)
        {
            RenderSchemes::Render::FloatSlider slider;
            slider.name = "Performance";
            slider.value = 1.75f;
            slider.min = 0.5f;
            slider.max = 4.0f;
            render.GetFloatVect()->push_back(slider);
        }
        RenderSchemes::GetRenders() = {render};
        schemes = std::make_unique<RenderSchemes>();
    }
    ~CaptureRenders() { RenderSchemes::GetRenders() = m_saved; }
    float Performance()
    {
        return schemes->GetCurrentRender()->FindFloatSlider("Performance")->value;
    }

    std::unique_ptr<RenderSchemes> schemes;

private:
    std::vector<RenderSchemes::Render> m_saved;
};

class KeyFrameCaptureTest : public ::testing::Test
{
protected:
    VeTest::SettingsRestore m_settings;
    VeTest::ConfigSandbox m_config;
    FakeServices m_services;
    FakeProject m_project;
};

TEST_F(KeyFrameCaptureTest, SaveThenRecoverRestoresThePerformanceValueOnce)
{
    CaptureRenders renders(true);
    m_project.schemes = renders.schemes.get();
    m_project.foveated = true;
    KeyFrameManager& manager = *m_services.manager;
    manager.SaveStrideAndFoveation(&m_project);
    EXPECT_FLOAT_EQ(renders.Performance(), 0.5f);
    EXPECT_FLOAT_EQ(manager.GetSavedPerformance(false), 1.75f);
    EXPECT_FLOAT_EQ(manager.GetSavedPerformance(true), -1.0f);
    m_project.foveated = false;
    manager.RecoverStrideAndFoveation(&m_project);
    EXPECT_EQ(renders.Performance(), 1.75f);
    EXPECT_TRUE(m_project.foveated);
    EXPECT_FLOAT_EQ(manager.GetSavedPerformance(false), -1.0f);
    // Nothing saved: a second recover changes neither the slider nor the foveation.
    renders.schemes->GetCurrentRender()->FindFloatSlider("Performance")->value = 3.0f;
    m_project.foveated = false;
    manager.RecoverStrideAndFoveation(&m_project);
    EXPECT_EQ(renders.Performance(), 3.0f);
    EXPECT_FALSE(m_project.foveated);
}

TEST_F(KeyFrameCaptureTest, ARenderWithoutPerformanceStillKeepsFoveationAndSlotsStayApart)
{
    CaptureRenders renders(false);
    m_project.schemes = renders.schemes.get();
    m_project.foveated = true;
    FakeProject attached;
    attached.attached = true;
    attached.foveated = false;
    KeyFrameManager& manager = *m_services.manager;
    manager.SaveStrideAndFoveation(&m_project);
    manager.SaveStrideAndFoveation(&attached);
    EXPECT_FLOAT_EQ(manager.GetSavedPerformance(false), -1.0f);
    m_project.foveated = false;
    attached.foveated = true;
    manager.RecoverStrideAndFoveation(&m_project);
    manager.RecoverStrideAndFoveation(&attached);
    EXPECT_TRUE(m_project.foveated);
    EXPECT_FALSE(attached.foveated);
    manager.SaveStrideAndFoveation(nullptr);
    manager.RecoverStrideAndFoveation(nullptr);
}

TEST_F(KeyFrameCaptureTest, EndingACaptureCutsTheTimeToWholeTenthsAndRestores)
{
    CaptureRenders renders(true);
    m_project.schemes = renders.schemes.get();
    m_project.foveated = true;
    m_services.project = &m_project;
    KeyFrameManager& manager = *m_services.manager;
    for (const bool highQuality : {false, true})
    {
        SCOPED_TRACE(highQuality);
        ConfigManager::SetBoolVariable("useHighDataQuality", highQuality);
        manager.SetIsCapturing(true);
        EXPECT_TRUE(manager.GetIsCapturing());
        // Without an octree (a project that streams nothing) nothing is switched.
        EXPECT_FLOAT_EQ(renders.Performance(), 1.75f);
        EXPECT_TRUE(m_project.foveated);
        manager.SetTime(12345, false);
        manager.SetIsCapturing(false);
        EXPECT_FALSE(manager.GetIsCapturing());
        EXPECT_EQ(manager.GetTime(), 12300);
        EXPECT_FLOAT_EQ(renders.Performance(), 1.75f);
        EXPECT_TRUE(m_project.foveated);
    }
}
} // namespace
