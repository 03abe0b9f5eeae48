#include "qeframework/qetexture/TextureManager.h"

#include "PvrWriter.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"
#include "support/gl/GLCallCounter.h"

#include <gtest/gtest.h>

namespace
{
class TextureManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        PvrWriter::Image image;
        image.width = image.height = 4;
        image.rgba.assign(64, 200);
        PvrWriter::Options options;
        ASSERT_TRUE(PvrWriter::WriteFile(m_folder / "Textures/a.pvr",
                                         PvrWriter::Encode({image}, options).Value()));
        Qe::FileSystem::AddResourcesSearchPath(m_folder.Path());
    }

    VeTest::EngineScene m_scene;
    VeTest::TempDir m_folder;
};

TEST_F(TextureManagerTest, HeldTexturesAreSharedAndReleasedOnesAreReadAgain)
{
    TextureManager& manager = TextureManager::Instance();
    Qe::TexturePtr first = manager.GetTexture("a.pvr", false);
    EXPECT_EQ(first->m_width, 4u);
    // Another sRGB flag does not matter while the texture is held.
    EXPECT_EQ(manager.GetTexture("a.pvr", true), first);
    const uint32_t id = first->GetId();
    const Qe::Texture* address = first.get();
    first.reset();
    EXPECT_FALSE(OpenGL::Get().IsTexture(id));
    Qe::TexturePtr again = manager.GetTexture("a.pvr", true);
    EXPECT_EQ(again->m_width, 4u);
    (void)address;
    EXPECT_NE(manager.Load("a.pvr", false), again);
}

TEST_F(TextureManagerTest, AMissingFileIsAssertedAndGivesAnEmptyTexture)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    Qe::TexturePtr missing = TextureManager::Instance().GetTexture("nothing.pvr", false);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(log.Contains("Texture 'nothing.pvr' can not be found.")) << log.Text();
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(missing->m_width, 0u);
}

// Documents naming a file that is not there load it again each time; the textures they
// drop leave no GL object behind.
TEST_F(TextureManagerTest, MissingFilesLoadedAgainAndAgainKeepNoTextureNames)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    const VeTest::GLCallCounter calls;
    for (int i = 0; i < 20; ++i)
    {
        const Qe::TexturePtr missing = TextureManager::Instance().GetTexture("nothing.pvr", false);
        EXPECT_EQ(calls.Count("glGenTextures") - calls.Count("glDeleteTextures"), 1);
    }
    EXPECT_EQ(calls.Count("glGenTextures"), 20);
    EXPECT_EQ(calls.Count("glDeleteTextures"), 20);
    EXPECT_EQ(boxes.AssertCount(), 20u);
}
} // namespace
