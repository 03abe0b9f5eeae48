#include "capture/saveimage/SaveImage.h"
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "interactiveobject/InteractiveObject.h"
#include "presentations/PresentationTestRig.h"
#include "presentations/previews/CapturePreview.h"
#include "presentations/previews/PresentationPreview.h"
#include "presentations/previews/PreviewServices.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qeutils/Base64.h"
#include "studio/ImageRender.h"
#include "support/gl/HeadlessGLContext.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace PresentationRig;

namespace
{
class SlideServices final : public PreviewServices
{
public:
    std::vector<fs::path> GetActiveSlides() const override { return slides; }
    int GetSlideIndex() const override { return index; }
    void SetSlideIndex(int i, bool forward) override
    {
        index = i;
        steps.emplace_back(i, forward);
    }
    ImageRender* GetImageRender() const override { return &render; }
    std::string GetCardPicture(const fs::path&) const override { return card; }
    NarrationPlayer* GetNarrationPlayer() const override { return player; }
    PresentationManager* GetPresentationManager() const override { return manager; }
    void AddToScene(const std::shared_ptr<InteractiveObject>& object) override
    {
        scene.push_back(object);
    }
    void RemoveFromScene(const std::shared_ptr<InteractiveObject>& object) override
    {
        std::erase(scene, object);
    }

    std::vector<fs::path> slides;
    int index = 0;
    std::vector<std::pair<int, bool>> steps;
    mutable ImageRender render{nullptr};
    std::string card;
    NarrationPlayer* player = nullptr;
    PresentationManager* manager = nullptr;
    // The object scene's group "Default".
    std::vector<std::shared_ptr<InteractiveObject>> scene;
};

// A picture whose every byte tells its position.
Raster Gradient(Raster::DataType type, int width, int height, int channels)
{
    Raster picture = Raster::ConstructEmpty(type, glm::ivec3(width, height, 1));
    const size_t row = (size_t(width) * channels + 3) / 4 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * channels; ++x)
            picture.GetData()[size_t(y) * row + size_t(x)] = uint8_t(x * 3 + y * 7);
    return picture;
}

// The texture's level 0 as tightly packed bytes of the format.
std::vector<uint8_t> ReadBack(const Qe::TexturePtr& texture, GLenum format, int width, int height,
                              int channels)
{
    auto& gl = OpenGL::Get();
    std::vector<uint8_t> bytes(size_t(width) * height * channels);
    texture->Bind(0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.GetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    texture->Unbind();
    return bytes;
}

std::vector<uint8_t> Packed(const Raster& picture, int channels)
{
    const glm::ivec3 size = picture.GetSize();
    const size_t row = (size_t(size.x) * channels + 3) / 4 * 4;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < size.y; ++y)
        bytes.insert(bytes.end(), picture.GetData() + size_t(y) * row,
                     picture.GetData() + size_t(y) * row + size_t(size.x) * channels);
    return bytes;
}

Raster ReadPng(const fs::path& path)
{
    PNGReader reader;
    reader.OpenFiles({path.string()});
    const glm::ivec3 size = reader.GetSize();
    return reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
} // namespace

TEST(Previews, SlidesStepOverTheFilesAndOnePositionPast)
{
    SlideServices services;
    services.slides = {"a.png", "b.png", "c.mp4"};
    // Panels to highlight: the one after the slide's position.
    for (int i = 0; i < 5; ++i)
        services.render.AddRender(std::make_shared<ImagePanel>(0, nullptr, glm::vec2(1.0f)));
    CapturePreview preview;
    preview.SetServices(&services);
    struct Case
    {
        int from;
        bool next;
        int to;
    };
    for (const Case& c : {Case{3, true, 0}, Case{0, false, 3}, Case{1, true, 2}, Case{2, false, 1},
                          Case{-1, false, 2}})
    {
        services.index = c.from;
        c.next ? preview.Next() : preview.Previous();
        EXPECT_EQ(services.index, c.to) << c.from << (c.next ? " next" : " previous");
        EXPECT_EQ(services.steps.back().second, c.next);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(services.render.GetRenders()[size_t(i)].panel->GetHighlighted(),
                      i == c.to + 1)
                << c.from << " panel " << i;
    }
}

TEST(Previews, SlidePanelsShowTheirPicturesAndSelectTheirSlide)
{
    VeTest::HeadlessGLContext gl(VeTest::HeadlessGLContext::Profile::Compatibility45);
    ASSERT_TRUE(gl.Valid()) << gl.Error();
    LibraryTest::ScopedHome home;
    const Raster slide = Gradient(Raster::RGB8, 12, 5, 3);
    Raster card = Gradient(Raster::RGBA8, 6, 4, 4);
    WriteBytes(home.Root() / "slides" / "one.png", Raster2PNG(slide));
    const std::vector<uint8_t> cardPng = Raster2PNG(card);
    SlideServices services;
    services.slides = {"slides/one.png", "slides/movie.mp4", "slides/card.vex"};
    services.card = Base64Encode(cardPng.data(), int(cardPng.size()));
    // A panel of the render's own stays.
    services.render.AddRender(std::make_shared<ImagePanel>(2, nullptr, glm::vec2(1.0f)));
    CapturePreview preview;
    preview.SetServices(&services);
    preview.SetNeedsRefresh(true);
    preview.Update();
    EXPECT_TRUE(preview.GetNeedsRefresh()) << "a preview not shown keeps its mark";
    preview.SetIsShown(true);
    preview.Update();
    EXPECT_FALSE(preview.GetNeedsRefresh());
    preview.Update();

    const std::vector<ImageRender::Render> panels = services.render.GetRenders();
    ASSERT_EQ(panels.size(), 4u);
    ASSERT_EQ(preview.GetSizes().size(), 3u);
    EXPECT_EQ(preview.GetSizes()[0], glm::vec2(12.0f, 5.0f));
    EXPECT_EQ(preview.GetSizes()[1], glm::vec2(0.0f));
    EXPECT_EQ(preview.GetSizes()[2], glm::vec2(6.0f, 4.0f));
    // The textures hold the pictures as the PNG reader gives them.
    EXPECT_EQ(ReadBack(preview.GetTextures()[0], GL_RGB, 12, 5, 3),
              Packed(ReadPng(home.Root() / "slides" / "one.png"), 3));
    EXPECT_EQ(ReadBack(preview.GetTextures()[2], GL_RGBA, 6, 4, 4),
              Packed(ReadPng(home.Root() / "_vexPreviewThumbnail.png"), 4));
    EXPECT_EQ(panels[1].panel->GetName(), "slides/one.png");
    EXPECT_EQ(panels[1].source, 0);
    EXPECT_NE(panels[1].panel->GetInteractiveObject(), nullptr) << "slides can be grabbed";
    // Their boxes are where the hands grab, disabled until the podium shows the slides.
    ASSERT_EQ(services.scene.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(services.scene[i], panels[i + 1].panel->GetInteractiveObject()) << i;
        EXPECT_FALSE(services.scene[i]->GetEnabled()) << i;
    }

    // Taking hold of the box presses the panel.
    ASSERT_TRUE(services.scene[2]->onGrab);
    services.scene[2]->onGrab();
    EXPECT_EQ(services.index, 2);
    for (size_t i = 0; i < panels.size(); ++i)
        EXPECT_EQ(panels[i].panel->GetHighlighted(), i == 3) << i;
    // A refresh replaces the slides' panels; a press on a removed one does nothing.
    const std::shared_ptr<ImagePanel> old = panels[1].panel;
    preview.Refresh();
    EXPECT_EQ(services.render.GetRenders().size(), 4u);
    EXPECT_EQ(services.render.GetRenders()[0].source, 2);
    ASSERT_EQ(services.scene.size(), 3u) << "the old boxes leave the scene";
    EXPECT_EQ(services.scene[0], services.render.GetRenders()[1].panel->GetInteractiveObject());
    services.index = 0;
    old->Press();
    EXPECT_EQ(services.index, 0);
}

TEST(Previews, NarrationPanelsShowThumbnailsOrTheDefaultAndStartTheirNarration)
{
    VeTest::HeadlessGLContext gl(VeTest::HeadlessGLContext::Profile::Compatibility45);
    ASSERT_TRUE(gl.Valid()) << gl.Error();
    Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
    const std::string folder = TextureManager::Instance().GetPath();
    TextureManager::Instance().SetPath("Textures/");
    struct RestoreFolder
    {
        std::string folder;
        ~RestoreFolder() { TextureManager::Instance().SetPath(folder); }
    } restore{folder};
    Fixture rig;
    PresentationFile::Narration plain = TimedNarration("plain", 2.0);
    PresentationFile::Narration pictured = TimedNarration("pictured", 2.0);
    const Raster thumbnail = Gradient(Raster::RGB8, 160, 90, 3);
    pictured.narrationThumbnail = Memory("");
    QeSerialisation::WriteRaster(pictured.narrationThumbnail, thumbnail);
    pictured.narrationThumbnail.Seek(0);
    rig.Store(Presentation("Shown", 5, {plain, pictured}, {}, {N, N}));
    ASSERT_TRUE(rig.manager->PlayPresentation("Shown"));

    SlideServices services;
    services.player = rig.narration.player.get();
    services.manager = rig.manager.get();
    services.render.AddRender(std::make_shared<ImagePanel>(0, nullptr, glm::vec2(1.0f)));
    PresentationPreview preview;
    preview.SetServices(&services);
    preview.Load();
    std::vector<std::shared_ptr<ImagePanel>> panels;
    for (const ImageRender::Render& r : services.render.GetRenders())
        panels.push_back(r.panel);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0]->GetPixelSize(), glm::vec2(106.0f, 106.0f));
    EXPECT_EQ(panels[1]->GetPixelSize(), glm::vec2(160.0f, 90.0f));
    EXPECT_EQ(panels[0]->GetSource(), 1);
    EXPECT_NE(panels[1]->GetInteractiveObject(), nullptr);
    // The default thumbnail is the authored one.
    ASSERT_NE(panels[0]->GetTexture(), nullptr);
    EXPECT_NE(panels[0]->GetTexture(), preview.GetTextures()[0]);
    EXPECT_EQ(panels[0]->GetTexture()->m_width, 106u);
    EXPECT_EQ(ReadBack(panels[1]->GetTexture(), GL_RGB, 160, 90, 3),
              Packed(thumbnail.MirrorY(), 3));

    // Both boxes can be grabbed at once; taking hold of the second starts it there.
    ASSERT_EQ(services.scene.size(), 2u);
    EXPECT_TRUE(services.scene[0]->GetEnabled());
    ASSERT_EQ(services.scene[1], panels[1]->GetInteractiveObject());
    ASSERT_TRUE(services.scene[1]->onGrab);
    services.scene[1]->onGrab();
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Playing);
    EXPECT_EQ(rig.narration.player->GetPlayingNarrationName(), "pictured");
}

TEST(Previews, OnlyEightBitPicturesOfOneThreeOrFourChannelsUpload)
{
    VeTest::HeadlessGLContext gl(VeTest::HeadlessGLContext::Profile::Compatibility45);
    ASSERT_TRUE(gl.Valid()) << gl.Error();
    const Qe::TexturePtr texture = Qe::Texture::Create();
    texture->Bind(0);
    struct Case
    {
        Raster::DataType type;
        bool accepted;
    };
    for (const Case& c :
         {Case{Raster::R8, true}, Case{Raster::RGB8, true}, Case{Raster::RGBA8, true},
          Case{Raster::R16, false}, Case{Raster::RGBF, false}, Case{Raster::RG8, false}})
    {
        const Raster picture = Raster::ConstructEmpty(c.type, glm::ivec3(4, 2, 1));
        const Ve::Status uploaded = Preview::UploadPicture(picture);
        EXPECT_EQ(uploaded.IsOk(), c.accepted) << int(c.type) << uploaded.Reason();
        EXPECT_EQ(OpenGL::Get().GetError(), GLenum(GL_NO_ERROR)) << int(c.type);
    }
    texture->Unbind();
}
