// The start screen as the monitor shows it in each state, against pictures kept beside
// this test (looked at when they were made; VE_WRITE_REFERENCES=1 writes them again).
#include "VRSelectorRig.h"

#include "capture/saveimage/SaveImage.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{
const std::filesystem::path kReferences =
    std::filesystem::path(VE_PROJECT_DIR) / VE_TEST_SUBDIR / "references";

class StartScreenPictureTest : public VeTest::VRSelectorRig
{
protected:
    StartScreenPictureTest() { m_sceneSize = glm::ivec2(800, 450); }

    // The screen drawn over black as the monitor pass draws it, rows bottom-up as RGBA8.
    Raster Picture()
    {
        Update(0.016f, m_sceneSize.x, m_sceneSize.y);
        m_scene->Bind();
        m_scene->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        auto& gl = OpenGL::Get();
        gl.Disable(GL_CULL_FACE);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Disable(GL_DEPTH_TEST);
        TextEngine::Instance().SetViewportSize(m_sceneSize);
        TextEngine::Instance().SetDPI(92, 92);
        selector->Draw();
        gl.Disable(GL_FRAMEBUFFER_SRGB);
        gl.Disable(GL_BLEND);
        const std::vector<VeTest::RGBA8> pixels = m_scene->Pixels();
        Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(m_sceneSize, 1));
        std::memcpy(picture.GetData(), pixels.data(), pixels.size() * 4);
        return picture;
    }

    // Within 3/255 in every channel on 99.5 % of the pixels.
    void ExpectLikeReference(const Raster& picture, const std::string& name)
    {
        const std::filesystem::path file = kReferences / (name + ".png");
        if (std::getenv("VE_WRITE_REFERENCES"))
        {
            WritePngFile(picture, file.string(), Qe::Location::WorkingDir, false);
            return;
        }
        PNGReader reader;
        reader.OpenFiles({file.string()});
        ASSERT_EQ(reader.GetSize(), glm::ivec3(m_sceneSize, 1)) << file;
        const Raster stored = reader.ReadBlock(glm::ivec3(0), reader.GetSize(), 0).MirrorY();
        ASSERT_EQ(stored.GetDataType(), Raster::RGBA8) << file;
        const size_t count = size_t(m_sceneSize.x) * size_t(m_sceneSize.y);
        size_t off = 0;
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(stored.GetData()[i * 4 + c]) - int(picture.GetData()[i * 4 + c])) >
                    3)
                {
                    ++off;
                    break;
                }
        EXPECT_LE(double(off), 0.005 * double(count)) << name << ": " << off << " pixels differ";
    }
};
} // namespace

TEST_F(StartScreenPictureTest, EachStateHasItsLook)
{
    ExpectLikeReference(Picture(), "start_screen_off");
    ASSERT_TRUE(selector->TrySetState(VRSelector::Selecting));
    ExpectLikeReference(Picture(), "start_screen_selecting");
    ASSERT_TRUE(selector->TrySetState(VRSelector::Anaglyph));
    ExpectLikeReference(Picture(), "start_screen_anaglyph");
    ASSERT_TRUE(selector->TrySetState(VRSelector::Vive));
    ExpectLikeReference(Picture(), "start_screen_vive");
    ASSERT_FALSE(selector->TrySetState(VRSelector::Oculus));
    ExpectLikeReference(Picture(), "start_screen_no_oculus");
}

TEST_F(StartScreenPictureTest, HiddenOrUnderAnOpenMenuNothingIsDrawn)
{
    selector->SetIsHidden(true);
    const Raster hidden = Picture();
    for (uint64_t i = 0; i < hidden.GetDataSize(); i += 4)
        ASSERT_EQ(hidden.GetData()[i] | hidden.GetData()[i + 1] | hidden.GetData()[i + 2], 0) << i;
    selector->SetIsHidden(false);
    m_core->GetMenuStateMachine()->SetIsMenuOpen(true, false);
    const Raster underMenu = Picture();
    EXPECT_EQ(std::memcmp(underMenu.GetData(), hidden.GetData(), size_t(hidden.GetDataSize())), 0);
    m_core->GetMenuStateMachine()->SetIsMenuOpen(false, false);
}
