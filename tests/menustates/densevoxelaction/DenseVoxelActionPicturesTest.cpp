// The volume action menu drawn into view 0 on llvmpipe over a three-channel project: the
// generated sliders, the channel block, the tabs and the render-mode check boxes against
// the stored picture.
#include "../MenuPictures.h"
#include "../ProjectMenuFixture.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace
{
class DenseVoxelActionPictures : public MenuPictures<VeTest::ProjectMenuFixture>
{
protected:
    VeTest::TempDir m_data;
    VeTest::ScopedEnv m_env{"XDG_DATA_HOME", m_data.Path().c_str()};
};
} // namespace

TEST_F(DenseVoxelActionPictures, TheMenuShowsTheRenderAndTheChannels)
{
    VoxelProject& project = OpenMain(3);
    project.SetChannelControlState(VoxelProject::ChannelControlState_Channel2);
    m_menus->PushState<DefaultMenuState>();
    auto* state = m_menus->PushState<DenseVoxelActionMenuState>();
    ASSERT_NE(state->GetRoot(), nullptr);
    int width = 0;
    int height = 0;
    // The first frame lays the menu out; the second draws the laid-out menu.
    (void)DrawView(0, width, height);
    const std::vector<VeTest::RGBA8> pixels = DrawView(0, width, height);
    ASSERT_EQ(width, 1503);
    ASSERT_EQ(height, 1024);
    CompareWithStored("volume_action_menu.png", pixels, width, height);
}
