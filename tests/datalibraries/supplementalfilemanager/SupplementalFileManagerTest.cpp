#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"

#include "audio/MP4Decoder.h"
#include "capture/saveimage/SaveImage.h"
#include "datalibraries/indexedlibrary/LibraryTestSupport.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileServices.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "qeframework/qeutils/Base64.h"
#include "statesync/WorldState.h"
#include "support/ConfigSandbox.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <map>
#include <mutex>

using namespace LibraryTest;

namespace
{
const glm::ivec4 kRed(255, 0, 0, 255);
const glm::ivec4 kGreen(0, 255, 0, 255);

// A picture of one colour with its top row red, as PNG bytes.
std::string PngBytes(int width, int height, const glm::ivec4& colour)
{
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Stored bottom row first, as the encoder takes it.
            const glm::ivec4 c = y == height - 1 ? kRed : colour;
            uint8_t* p = reinterpret_cast<uint8_t*>(picture.GetScanLinePtr(y, 0, true)) + 4 * x;
            for (int i = 0; i < 4; ++i)
                p[i] = uint8_t(c[i]);
        }
    const std::vector<uint8_t> png = Raster2PNG(picture);
    return std::string(png.begin(), png.end());
}

glm::ivec4 PixelAt(const Raster& raster, int x, int y)
{
    const auto* p = reinterpret_cast<const uint8_t*>(raster.GetScanLinePtr(y, 0, true)) + 4 * x;
    return glm::ivec4(p[0], p[1], p[2], p[3]);
}

class DecoderHost : public MP4DecoderServices
{
public:
    int GetNarrationState() const override { return 0; }
    void DisplayRaster(const Raster& /*picture*/) override {}
    void ShowPrompt(const std::string& /*text*/, float /*seconds*/) override {}
};

// The application as the manager sees it: the real library and decoder, the room
// stand-in that keeps what the TV shows, and a session, narration, presentation, card
// reader and prompt whose states the tests set.
class FakeServices : public SupplementalFileServices
{
public:
    FakeServices(SupplementalLibrary* library, MP4Decoder* decoder)
        : library(library), decoder(decoder)
    {
        world.Reset();
    }
    SupplementalLibrary* GetSupplementalLibrary() const override { return library; }
    MP4Decoder* GetMP4Decoder() const override { return decoder; }
    RoomManager* GetRoom() const override { return &room; }
    StateSync::WorldState* GetWorldState() const override { return &world; }
    int GetMultiplayerState() const override { return session; }
    // As the session client does: the local world state takes the picture, and only a
    // picture held in memory goes with its bytes (a handle on a disk file shares a name).
    void UpdateSupplementalImage(const std::string& name, const Qe::FileHandle& file) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        shared.emplace_back(name, file);
        world.m_supplementalImageName = name;
        world.m_supplementalImage =
            file.Valid() && file.GetPointerConst()
                ? file
                : Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
    }
    int GetNarrationState() const override { return narration; }
    void RequireSupplementalFile(const std::string& name) override { required.push_back(name); }
    int GetPresentationState() const override { return presentation; }
    std::vector<PresentationSupplementaryFile> GetCurrentPresentationFiles() const override
    {
        return presentationFiles;
    }
    CardRecord GetSupplementalCard(const std::filesystem::path& path) const override
    {
        const auto found = cards.find(path.filename().string());
        return found == cards.end() ? CardRecord() : found->second;
    }
    void RestoreCardState(const CardRecord& card, const std::string& attachedProject) override
    {
        restored.push_back(card.m_projectName + "+" + attachedProject);
    }
    void RestoreCardState(const CardRecord& card, bool applyWhenConnected,
                          bool isSharedState) override
    {
        restored.push_back(card.m_projectName + (applyWhenConnected ? " apply" : "") +
                           (isSharedState ? " shared" : ""));
    }
    bool ShowPrompt(const std::string& label, const std::string& title, const std::string& option1,
                    const std::string& option2, const std::string& option3,
                    std::function<void()> callable1, std::function<void()> callable2,
                    std::function<void()> callable3) override
    {
        prompts.push_back(label + "|" + title + "|" + option1 + "|" + option2 + "|" + option3 +
                          "|" + (callable1 ? "1" : "") + (callable2 ? "2" : "") +
                          (callable3 ? "3" : ""));
        doNotWarn = std::move(callable1);
        return true;
    }
    void SetPodiumPreviewNeedsRefresh() override { ++previewRefreshes; }

    SupplementalLibrary* library;
    MP4Decoder* decoder;
    mutable RoomManager room;
    mutable StateSync::WorldState world;
    int session = 0;
    int narration = 0;
    int presentation = 0;
    std::vector<PresentationSupplementaryFile> presentationFiles;
    std::map<std::string, CardRecord> cards;
    std::mutex mutex;
    std::vector<std::pair<std::string, Qe::FileHandle>> shared;
    std::vector<std::string> required;
    std::vector<std::string> restored;
    std::vector<std::string> prompts;
    std::function<void()> doNotWarn;
    int previewRefreshes = 0;
};

// Short movies made once by the ffmpeg program.
class Movie
{
public:
    Movie()
    {
        const std::string command = "timeout 120 /usr/bin/ffmpeg -nostdin -v error -y -f lavfi "
                                    "-i testsrc=size=64x48:rate=10:duration=0.3 -c:v mpeg4 '" +
                                    (m_folder.Path() / "movie.mp4").string() + "'";
        m_made = std::system(command.c_str()) == 0;
    }
    bool Made() const { return m_made; }
    std::string Bytes() const { return ReadFile(m_folder.Path() / "movie.mp4"); }

private:
    VeTest::TempDir m_folder;
    bool m_made = false;
};

class SupplementalFileManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_movie = new Movie(); }
    static void TearDownTestSuite()
    {
        delete s_movie;
        s_movie = nullptr;
    }
    void TearDown() override
    {
        TaskManager::GetInstance().WaitForAll();
        m_manager.reset();
        TaskManager::GetInstance().RunMainThreadTasks();
    }
    // The sharing tasks' work, then their hand-over on this (the frame's) thread.
    static void FinishSharing()
    {
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
    }

    fs::path Root() const { return m_home.Root(); }
    // Files (PNG pictures, movies, other bytes) below "supplemental" with their indices in
    // their folders, a library loaded over them and the folder `active` made active.
    void Make(const std::vector<std::pair<std::string, std::string>>& files,
              const std::string& active = "")
    {
        Json::Value document(Json::arrayValue);
        std::map<fs::path, int> next;
        for (const auto& [path, bytes] : files)
        {
            const fs::path library = fs::path("supplemental") / path;
            WriteFile(Root() / library, bytes);
            Json::Value entry;
            entry["index"] = next[library.parent_path()]++;
            entry["path"] = library.generic_string();
            document.append(entry);
        }
        WriteFile(Root() / "supplementalLibrary.json",
                  Json::writeString(Json::StreamWriterBuilder(), document));
        m_library.ReloadLibrary();
        m_library.SetActiveFilesList(active);
        m_library.SetIsActiveDirectoryDirty(false);
        m_manager = std::make_unique<SupplementalFileManager>(&m_services);
    }
    std::string MovieBytes() const { return s_movie->Made() ? s_movie->Bytes() : "no movie"; }
    SupplementalFileManager& Manager() { return *m_manager; }
    const Raster& Shown() const { return m_services.room.GetDisplayedRaster(); }

    static Movie* s_movie;
    ScopedHome m_home;
    VeTest::ConfigSandbox m_config;
    SupplementalLibrary m_library;
    DecoderHost m_decoderHost;
    MP4Decoder m_decoder{&m_decoderHost};
    FakeServices m_services{&m_library, &m_decoder};
    std::unique_ptr<SupplementalFileManager> m_manager;
};
Movie* SupplementalFileManagerTest::s_movie = nullptr;
} // namespace

// Alone, each slide is shown as it comes: pictures on the TV, videos in the decoder; the
// position after the last slide is the blank TV, and one past it wraps to the first slide.
TEST_F(SupplementalFileManagerTest, SlidesAloneShowEachFileInTurn)
{
    ASSERT_TRUE(s_movie->Made());
    Make({{"Show/a.png", PngBytes(90, 45, kGreen)},
          {"Show/b.mp4", MovieBytes()},
          {"Show/c.mp4", MovieBytes()},
          {"Show/d.png", PngBytes(30, 40, kGreen)}},
         "Show");
    EXPECT_EQ(Manager().GetSlideIndex(), 4);
    const struct
    {
        int32_t index;
        bool forward;
        int32_t slideIndex;
        const char* shown;
        bool picture;
        bool video;
    } steps[] = {
        {1, true, 1, "b.mp4", false, true}, {2, false, 2, "c.mp4", false, true},
        {3, true, 3, "d.png", true, false}, {4, true, 4, "", false, false},
        {5, true, 0, "a.png", true, false}, {-1, false, 4, "", false, false},
    };
    for (const auto& s : steps)
    {
        Manager().SetSlideIndex(s.index, s.forward);
        EXPECT_EQ(Manager().GetSlideIndex(), s.slideIndex) << s.index;
        EXPECT_EQ(Manager().GetDisplayImageName(), s.shown) << s.index;
        EXPECT_EQ(Shown().Valid(), s.picture) << s.index;
        EXPECT_EQ(m_decoder.IsOpen() && m_decoder.GetIsPlaying(), s.video) << s.index;
    }
    EXPECT_TRUE(m_services.prompts.empty());
    EXPECT_EQ(m_services.required.front(), "b.mp4");
}

// In a session videos are skipped (one prompt until "Do Not Warn"), and pictures are shared
// first and shown when the world state names them.
TEST_F(SupplementalFileManagerTest, ConnectedSlidesSkipVideosAndShareThePictures)
{
    Make({{"Show/a.png", PngBytes(90, 45, kGreen)},
          {"Show/b.mp4", MovieBytes()},
          {"Show/c.mp4", MovieBytes()},
          {"Show/d.png", PngBytes(30, 40, kGreen)},
          {"Short/a.png", PngBytes(90, 45, kGreen)},
          {"Short/b.mp4", MovieBytes()}},
         "Show");
    m_services.session = 2;
    Manager().SetSlideIndex(1, true);
    EXPECT_EQ(Manager().GetSlideIndex(), 3);
    ASSERT_EQ(m_services.prompts.size(), 1u);
    EXPECT_EQ(m_services.prompts[0], "Video slides are currently not supported in multiplayer."
                                     "|Skipped video slide|Do Not Warn|2|Ok|13");
    // Shared, not yet shown.
    EXPECT_FALSE(Shown().Valid());
    FinishSharing();
    ASSERT_EQ(m_services.shared.size(), 1u);
    EXPECT_EQ(m_services.shared[0].first, "d.png");
    // The picture's own bytes, in memory for the client to send.
    const Qe::FileHandle& sent = m_services.shared[0].second;
    ASSERT_TRUE(sent.Valid());
    ASSERT_NE(sent.GetPointerConst(), nullptr);
    EXPECT_EQ(sent.ReadAllText(), PngBytes(30, 40, kGreen));
    Manager().Update();
    EXPECT_EQ(Manager().GetDisplayImageName(), "d.png");
    EXPECT_EQ(Shown().GetSize(), glm::ivec3(60, 40, 1));
    EXPECT_FALSE(m_decoder.IsOpen());

    Manager().SetSlideIndex(2, false);
    EXPECT_EQ(Manager().GetSlideIndex(), 0);
    EXPECT_EQ(m_services.prompts.size(), 2u);
    m_services.doNotWarn();
    Manager().SetSlideIndex(1, true);
    EXPECT_EQ(Manager().GetSlideIndex(), 3);
    EXPECT_EQ(m_services.prompts.size(), 2u);

    // A picture whose manager is gone before the frame hands it over is not shared.
    const size_t sharedBefore = m_services.shared.size();
    TaskManager::GetInstance().WaitForAll();
    Manager().SetDisplayImage("supplemental/Show/a.png");
    TaskManager::GetInstance().WaitForAll();
    m_manager.reset();
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_EQ(m_services.shared.size(), sharedBefore);
    m_manager = std::make_unique<SupplementalFileManager>(&m_services);

    // The video last: the step runs onto the blank position.
    m_library.SetActiveFilesList("Short");
    Manager().SetSlideIndex(1, true);
    EXPECT_EQ(Manager().GetSlideIndex(), 2);
    EXPECT_EQ(m_services.room.GetDisplayState(), 0);
    EXPECT_EQ(Manager().GetDisplayImageName(), "");
}

// Pictures are letterboxed to 3:2, their top row at the top of the TV (rows go bottom up).
TEST_F(SupplementalFileManagerTest, PicturesAreLetterboxedToThreeByTwo)
{
    const struct
    {
        int width, height;
        glm::ivec3 canvas;
        glm::ivec2 at;
    } cases[] = {
        {900, 450, {900, 600, 1}, {0, 75}},
        {300, 400, {600, 400, 1}, {150, 0}},
        {1200, 800, {1200, 800, 1}, {0, 0}},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& c : cases)
        files.emplace_back(std::to_string(c.width) + ".png", PngBytes(c.width, c.height, kGreen));
    Make(files);
    for (const auto& c : cases)
    {
        Manager().SetDisplayImage(fs::path("supplemental") / (std::to_string(c.width) + ".png"));
        const Raster& tv = Shown();
        ASSERT_EQ(tv.GetSize(), c.canvas) << c.width;
        const glm::ivec2 end = c.at + glm::ivec2(c.width, c.height);
        for (const glm::ivec2& p : {glm::ivec2(c.at.x, c.at.y), glm::ivec2(end.x - 1, end.y - 2)})
            EXPECT_EQ(PixelAt(tv, p.x, p.y), kGreen) << c.width << " " << p.x << "," << p.y;
        EXPECT_EQ(PixelAt(tv, end.x - 1, end.y - 1), kRed) << c.width;
        if (c.at.y > 0)
        {
            EXPECT_EQ(PixelAt(tv, 0, c.at.y - 1), glm::ivec4(0)) << c.width;
            EXPECT_EQ(PixelAt(tv, 0, end.y), glm::ivec4(0)) << c.width;
        }
        if (c.at.x > 0)
        {
            EXPECT_EQ(PixelAt(tv, c.at.x - 1, 0), glm::ivec4(0)) << c.width;
            EXPECT_EQ(PixelAt(tv, end.x, 0), glm::ivec4(0)) << c.width;
        }
    }
}

TEST_F(SupplementalFileManagerTest, PathsThatNameNoPictureOrLeaveTheFolder)
{
    Make({{"One/same.png", PngBytes(30, 20, kGreen)},
          {"Two/same.png", PngBytes(60, 40, kGreen)},
          {"notes.txt", "text"}});
    WriteFile(Root().parent_path() / "outside.png", PngBytes(30, 20, kGreen));
    // Of two pictures of one name the library's first is shown, wherever the path points.
    Manager().SetDisplayImage("supplemental/Two/same.png");
    EXPECT_EQ(Shown().GetSize(), glm::ivec3(30, 20, 1));
    EXPECT_EQ(Manager().GetDisplayImageName(), "same.png");
    // A missing file and a path out of the folder change nothing; text turns the TV off.
    for (const char* path : {"supplemental/missing.png", "../outside.png"})
    {
        Manager().SetDisplayImage(path);
        EXPECT_TRUE(Shown().Valid()) << path;
        EXPECT_EQ(Manager().GetDisplayImageName(), "same.png") << path;
    }
    EXPECT_EQ(m_services.required.back(), "outside.png");
    Manager().SetDisplayImage("supplemental/notes.txt");
    EXPECT_FALSE(Shown().Valid());
    EXPECT_EQ(Manager().GetDisplayImageName(), "");

    // Recording, the name goes into the recording without the bytes.
    m_services.session = 3;
    Manager().SetDisplayImage("supplemental/One/same.png");
    ASSERT_EQ(m_services.shared.size(), 1u);
    EXPECT_EQ(m_services.shared[0].first, "same.png");
    EXPECT_FALSE(m_services.shared[0].second.Valid());
}

// While a narration plays back the world state drives the TV: a new name is shown once,
// from the library or from the bytes shared with it; a name the library does not have and
// no bytes came with opens nothing.
TEST_F(SupplementalFileManagerTest, PlaybackFollowsTheWorldState)
{
    Make({{"a.png", PngBytes(30, 20, kGreen)}});
    m_services.world.m_supplementalImageName = "a.png";
    Manager().Update();
    EXPECT_FALSE(Shown().Valid()) << "not playing";
    m_services.narration = 2;
    Manager().Update();
    EXPECT_EQ(Shown().GetSize(), glm::ivec3(30, 20, 1));
    m_services.room.SetDisplayState(0);
    Manager().Update();
    EXPECT_FALSE(Shown().Valid()) << "an unchanged name is not shown again";

    const std::string bytes = PngBytes(12, 8, kGreen);
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), {});
    file.Write(bytes.data(), bytes.size());
    m_services.world.m_supplementalImageName = "peer/shared.png";
    m_services.world.m_supplementalImage = file;
    Manager().Update();
    EXPECT_EQ(Manager().GetDisplayImageName(), "shared.png");
    EXPECT_EQ(Shown().GetSize(), glm::ivec3(12, 8, 1));

    // A name with a path of its own opens nothing: not a library video, no bytes with it.
    m_services.world.m_supplementalImageName = "/tmp/elsewhere.mp4";
    m_services.world.m_supplementalImage = Qe::FileHandle();
    Manager().Update();
    EXPECT_FALSE(m_decoder.IsOpen());
    EXPECT_EQ(Manager().GetDisplayImageName(), "elsewhere.mp4");

    m_services.world.m_supplementalImageName.clear();
    Manager().Update();
    EXPECT_EQ(Manager().GetDisplayImageName(), "");
    EXPECT_EQ(m_services.room.GetDisplayState(), 0);
}

// Cards show their picture, are shared as a 640 x 360 picture and restore their scene.
TEST_F(SupplementalFileManagerTest, CardsShowShareAndRestore)
{
    Make({{"view.vex", "card"}});
    const std::string picture = PngBytes(64, 48, kGreen);
    CardRecord card;
    card.m_projectName = "Brain";
    card.m_imageDataFull = Base64Encode(picture.data(), int(picture.size()));
    m_services.cards["view.vex"] = card;
    Manager().SetDisplayImage("supplemental/view.vex");
    EXPECT_EQ(Manager().GetDisplayImageName(), "view.vex");
    EXPECT_EQ(Shown().GetSize(), glm::ivec3(72, 48, 1));

    m_services.session = 2;
    Manager().SetDisplayImage("supplemental/view.vex");
    FinishSharing();
    ASSERT_EQ(m_services.shared.size(), 1u);
    const fs::path thumbnail = Root() / "thumbnail.png";
    WriteFile(thumbnail, m_services.shared[0].second.ReadAllText());
    PNGReader reader;
    reader.OpenFiles({thumbnail.string()});
    EXPECT_EQ(reader.GetSize(), glm::ivec3(640, 360, 1));
    // No work file is left behind by the task.
    for (const auto& entry : fs::directory_iterator(Root()))
        EXPECT_EQ(entry.path().filename().string().find("share"), std::string::npos);

    Manager().LaunchVEX("supplemental/view.vex");
    card.m_has_2 = true;
    card.m_projectName_2 = "Atlas";
    m_services.cards["view.vex"] = card;
    Manager().LaunchVEX("supplemental/view.vex");
    EXPECT_EQ(m_services.restored, (std::vector<std::string>{"Brain apply", "Brain+Atlas"}));
}

TEST_F(SupplementalFileManagerTest, AChangedSlideShowResetsTheSlideAndRefreshesThePreview)
{
    Make({{"Show/a.png", PngBytes(30, 20, kGreen)},
          {"Show/b.png", PngBytes(30, 20, kGreen)},
          {"Other/c.png", PngBytes(30, 20, kGreen)}},
         "Show");
    EXPECT_EQ(Manager().GetSlideIndex(), 2);
    m_library.SetActiveFilesList("Other");
    Manager().Update();
    EXPECT_EQ(Manager().GetSlideIndex(), 1);
    EXPECT_EQ(m_services.previewRefreshes, 1);
    EXPECT_FALSE(m_library.GetIsActiveDirectoryDirty());
    Manager().Update();
    EXPECT_EQ(m_services.previewRefreshes, 1);
}

// While a presentation plays, its own files stand in for the library's.
TEST_F(SupplementalFileManagerTest, APlayingPresentationSuppliesItsFiles)
{
    Make({{"slide.png", PngBytes(30, 20, kGreen)}});
    const auto fileOf = [](const std::string& bytes)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), {});
        file.Write(bytes.data(), bytes.size());
        return file;
    };
    const std::string card = "card bytes";
    const std::string cardPicture = PngBytes(64, 48, kGreen);
    m_services.presentationFiles = {{"slide.png", fileOf(PngBytes(12, 8, kGreen))},
                                    {"view.vex", fileOf(card)}};
    CardRecord record;
    record.m_imageDataFull = Base64Encode(cardPicture.data(), int(cardPicture.size()));
    // The card reader reads the presentation's card from the work file it was written to.
    m_services.cards["_supplementalCard.vex"] = record;
    m_services.presentation = 1;
    m_services.narration = 2;
    m_services.world.m_supplementalImageName = "slide.png";
    Manager().Update();
    EXPECT_EQ(Shown().GetSize(), glm::ivec3(12, 8, 1));
    m_services.world.m_supplementalImageName = "view.vex";
    Manager().Update();
    EXPECT_EQ(Shown().GetSize(), glm::ivec3(72, 48, 1));
}
