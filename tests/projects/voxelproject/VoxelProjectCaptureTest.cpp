// What a movie capture changes of an open project and the application: with
// "useHighDataQuality" the menus close as it starts.
#include "OpenedProjectTest.h"

#include "configsettings/ConfigManager.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "support/ConfigSandbox.h"

namespace
{
class VoxelProjectCaptureTest : public VeTest::OpenedProjectTest
{
};
} // namespace

TEST_F(VoxelProjectCaptureTest, AHighQualityCaptureStartsWithTheMenusClosed)
{
    VeTest::ConfigSandbox config;
    m_path = VeTest::MakeEmptyProject(m_dir.Path(), "capture", 16, glm::vec3(1.0f));
    Open();
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    ASSERT_TRUE(menus && keyFrames);
    for (const bool highQuality : {false, true})
    {
        SCOPED_TRACE(highQuality);
        ConfigManager::SetBoolVariable("useHighDataQuality", highQuality);
        menus->SetIsMenuOpen(true, false);
        keyFrames->SetIsCapturing(true);
        EXPECT_EQ(menus->IsMenuOpen(), !highQuality);
        keyFrames->SetIsCapturing(false);
    }
}
