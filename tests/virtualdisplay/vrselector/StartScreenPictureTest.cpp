// The start screen as the monitor shows it in each state, against pictures kept beside
// this test (looked at when they were made; VE_WRITE_REFERENCES=1 writes them again).
#include "VRSelectorRig.h"

#include "capture/saveimage/SaveImage.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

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
        // The dots per inch of the layout's point scale (72 / 96), so that text lands where
        // the layout put its labels.
        TextEngine::Instance().SetDPI(96, 96);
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

// No button is a plain square: each shows an icon or a caption inside its rectangle (a check
// button's caption beside it, in its hover area).
TEST_F(StartScreenPictureTest, EveryButtonShowsAnIconOrACaption)
{
    ASSERT_TRUE(selector->TrySetState(VRSelector::Selecting));
    const Raster picture = Picture();
    const float h = float(m_sceneSize.y);
    const float w = float(m_sceneSize.x);
    // A check button's hover area less the button itself.
    const std::map<std::string, std::string> boxes = {{"split_hover", "split_eye"},
                                                      {"fullscreen_hover", "fullscreen"},
                                                      {"mic_hover", "muteButton2D"}};
    for (const char* name : {"vr_enable", "vr_oculus", "vr_vive", "vr_anaglyph", "catalogue",
                             "vr_tutorial", "split_hover", "fullscreen_hover", "mic_hover"})
    {
        GuiElement* element = VRSelectorTestAccess::Element(selector, name);
        ASSERT_NE(element, nullptr) << name;
        // Left, top, right, bottom; x scaled by height / width, y up, as the screen draws.
        glm::vec4 rect = element->GetRect();
        if (const auto box = boxes.find(name); box != boxes.end())
        {
            GuiElement* button = VRSelectorTestAccess::Element(selector, box->second);
            ASSERT_NE(button, nullptr) << box->second;
            rect.z = std::min(rect.z, button->GetRect().x);
        }
        const int x0 = int((rect.x * h / w + 1.0f) * 0.5f * w) + 2;
        const int x1 = int((rect.z * h / w + 1.0f) * 0.5f * w) - 2;
        const int y0 = int((rect.w + 1.0f) * 0.5f * h) + 2;
        const int y1 = int((rect.y + 1.0f) * 0.5f * h) - 2;
        ASSERT_LT(x0, x1) << name;
        ASSERT_LT(y0, y1) << name;
        // The commonest colour is the button's face; the rest is what it shows.
        std::map<uint32_t, int> colours;
        std::vector<glm::ivec3> pixels;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const uint8_t* p = picture.GetData() + (size_t(y) * size_t(w) + size_t(x)) * 4;
                pixels.emplace_back(p[0], p[1], p[2]);
                ++colours[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
            }
        const uint32_t face =
            std::max_element(colours.begin(), colours.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; })
                ->first;
        const glm::ivec3 faceColour(face >> 16, (face >> 8) & 255, face & 255);
        size_t marked = 0;
        for (const glm::ivec3& p : pixels)
            marked += std::abs(p.r - faceColour.r) + std::abs(p.g - faceColour.g) +
                          std::abs(p.b - faceColour.b) >
                      90;
        // A caption of two letters marks some fifty pixels.
        EXPECT_GT(marked, 30u) << name << " is a plain square of " << faceColour.r << ","
                               << faceColour.g << "," << faceColour.b;
    }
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
