// The camera tool in the engine, held by simulated hands: the release of the trigger takes a
// 16:9 picture of "cameraHorizontalRes" (the height truncated) that the viewfinder frames;
// without the prompt it is saved as a PNG of that size below the pictures location, with it
// the prompt waits and another hand's picture is refused; "Show on TV" puts the picture on the
// room's TV and the prompt stays; the upload keys follow the user, admin and class; the menu's
// boxes follow the settings on both hands.
#include "support/ToolSession.h"

#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "hud/HUD.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/MenuStateMachine.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "toolchain/tools/cameratool/CameraToolLogic.h"
#include "toolchain/tools/cameratool/CameraToolMenuHandler.h"
#include "vrroom/RoomManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
constexpr int kTrigger = 4;

// The width and height a PNG file's header states; (-1, -1) when it is no PNG.
glm::ivec2 PngSize(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[1] != 'P' ||
        header[2] != 'N' || header[3] != 'G')
        return {-1, -1};
    auto big = [&](int at)
    {
        return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 |
               int(header[at + 3]);
    };
    return {big(16), big(20)};
}

// A PNG file as Pillow reads it: its size and its RGB rows, top first; size (-1, -1) when
// Pillow cannot read it.
struct PillowPicture
{
    glm::ivec2 size{-1, -1};
    std::vector<uint8_t> rgb;
};
PillowPicture ReadWithPillow(const std::filesystem::path& png)
{
    const std::filesystem::path raw = png.string() + ".rgb";
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "im = Image.open(sys.argv[1]).convert('RGB'); open(sys.argv[2], 'wb').write(im.tobytes()); "
        "print(im.width, im.height)\" '" +
        png.string() + "' '" + raw.string() + "' 2>/dev/null";
    PillowPicture picture;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return picture;
    glm::ivec2 size(-1);
    const bool read = std::fscanf(pipe, "%d %d", &size.x, &size.y) == 2;
    pclose(pipe);
    std::ifstream in(raw, std::ios::binary);
    picture.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code ignored;
    std::filesystem::remove(raw, ignored);
    if (read && picture.rgb.size() == size_t(size.x) * size_t(size.y) * 3)
        picture.size = size;
    return picture;
}

// Of the pixels that are not black in a raster (rows bottom first) or in a picture of the
// same size (rows top first), the share within `tolerance` per channel in both: the ground
// is black, and two pictures of little else would match all the same.
double Matching(const Raster& raster, const PillowPicture& picture, int tolerance)
{
    const glm::ivec2 size(raster.GetSize());
    if (size != picture.size || size.x <= 0 || size.y <= 0)
        return 0.0;
    size_t shown = 0;
    size_t near = 0;
    for (int y = 0; y < size.y; ++y)
    {
        const uint8_t* row = raster.GetScanLinePtr(size.y - 1 - y, 0, true);
        const uint8_t* other = picture.rgb.data() + size_t(y) * size_t(size.x) * 3;
        for (int i = 0; i < size.x * 3; i += 3)
        {
            int lit = 0;
            int apart = 0;
            for (int c = 0; c < 3; ++c)
            {
                lit = std::max({lit, int(row[i + c]), int(other[i + c])});
                apart = std::max(apart, std::abs(int(row[i + c]) - int(other[i + c])));
            }
            if (lit <= tolerance)
                continue;
            ++shown;
            near += apart <= tolerance;
        }
    }
    return shown ? double(near) / double(shown) : 0.0;
}

class CameraToolSession : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The session's sandbox becomes the working folder: the pictures are kept outside it.
        s_kept = std::filesystem::current_path() / "tool-session-pictures";
        s_session = std::make_unique<VeTest::ToolSession>();
    }
    static void TearDownTestSuite()
    {
        s_session.reset();
        s_roots.clear();
    }
    void SetUp() override
    {
        VE_SKIP_UNLESS_SESSION_READY(S());
        S().SelectTool("CameraTool");
        ASSERT_NE(Logic(kPrimary), nullptr);
        m_width = ConfigManager::GetIntVariable("cameraHorizontalRes");
        m_skip = ConfigManager::GetBoolVariable("cameraToolSkipConfirmation");
        m_highRes = ConfigManager::GetBoolVariable("highResCameraCapture");
    }
    void TearDown() override
    {
        if (!s_session || !s_session->Ready())
            return;
        if (CameraToolLogic::IsPicturePending())
            Logic(kPrimary)->CancelPhoto();
        S().GetCore().GetConfirmationPrompt()->Reset();
        S().GetCore().GetConfirmationPrompt()->SetIsShowing(false);
        ConfigManager::SetIntVariable("cameraHorizontalRes", m_width);
        ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", m_skip);
        ConfigManager::SetBoolVariable("highResCameraCapture", m_highRes);
        // A shot's high-resolution note stays on the head's view for a while: it ends with the
        // case, or the next case's pictures of the head would show it.
        if (HUD* hud = S().GetCore().GetHUD(); hud && hud->IsShowingText())
            hud->ShowText("", 0);
        S().Frames(1);
    }
    static VeTest::ToolSession& S() { return *s_session; }
    // A text of the menus' prompt view, as shown.
    static std::string PromptText(const char* name)
    {
        GuiElement* root = S().GetCore().GetMenuStateMachine()->GetPromptRoot();
        auto* label = root ? dynamic_cast<Label*>(root->FindChild(name)) : nullptr;
        return label ? label->GetText() : "<missing>";
    }
    static CameraToolLogic* Logic(int hand) { return S().Find<CameraToolLogic>(hand); }
    // The trigger pressed and released on the hand, then the frames that render, take over
    // and (without the prompt) save the picture.
    static void Shoot(int hand)
    {
        S().Press(hand, kTrigger);
        ASSERT_TRUE(Logic(hand)->IsAiming());
        S().Release(hand, kTrigger);
        S().Frames(4);
    }
    // The saved picture's file, once the writer has finished it.
    static std::filesystem::path WaitForFile(const std::string& path)
    {
        for (int i = 0;
             i < 200 && !Qe::FileSystem::IsNonEmptyFile(path, Qe::Location::UserPictures); ++i)
            S().Frames(1);
        return Qe::FileSystem::GetAbsolutePath(path, Qe::Location::UserPictures);
    }

    static std::unique_ptr<VeTest::ToolSession> s_session;
    static std::vector<std::unique_ptr<GuiElement>> s_roots;
    static std::filesystem::path s_kept;
    int m_width = 0;
    bool m_skip = false;
    bool m_highRes = false;
};
std::unique_ptr<VeTest::ToolSession> CameraToolSession::s_session;
std::vector<std::unique_ptr<GuiElement>> CameraToolSession::s_roots;
std::filesystem::path CameraToolSession::s_kept;
} // namespace

TEST(CameraToolLogic, ThePictureIsSixteenByNineAndTheViewfinderFramesThatShape)
{
    EXPECT_EQ(CameraToolLogic::PictureSize(1920), glm::ivec2(1920, 1080));
    EXPECT_EQ(CameraToolLogic::PictureSize(1000), glm::ivec2(1000, 562));
    // The corner of the viewfinder's near rectangle: its sides as the picture's.
    CameraToolLogic logic(nullptr);
    logic.ReadParameters(pugi::xml_node());
    const glm::vec4 corner = logic.GetViewfinderInverseProjection() * glm::vec4(1, 1, -1, 1);
    EXPECT_NEAR(corner.x / corner.y, 16.0f / 9.0f, 1e-4f);
    EXPECT_NEAR(corner.z / corner.w, -CameraToolLogic::kNear, 1e-5f);
}

TEST(CameraToolLogic, UploadKeysFollowTheUserTheAdminAndTheClass)
{
    const std::string card = "Card 3\\2026-12-29_02-00-00.png";
    const std::string plain = "2026-12-29_02-00-00.png";
    struct Case
    {
        std::string path;
        std::string admin;
        bool toUser;
        bool toClass;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {card, "", true, false, {"u7/Card 3_2026-12-29_02-00-00.png"}},
        {card, "adm", true, false, {"adm/u7/Card 3_2026-12-29_02-00-00.png"}},
        {plain, "", true, false, {"u7/2026-12-29_02-00-00.png"}},
        {plain,
         "adm",
         true,
         true,
         {"CLS/u7/2026-12-29_02-00-00.png", "adm/u7/2026-12-29_02-00-00.png"}},
        {card, "", false, true, {"CLS/u7/Card 3_2026-12-29_02-00-00.png"}},
        {card, "adm", false, false, {}},
        // The card manager's own separator.
        {"Card 3/2026-12-29_02-00-00.png", "", true, false, {"u7/Card 3_2026-12-29_02-00-00.png"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path + " admin '" + c.admin + "'");
        std::vector<std::string> keys;
        for (const CameraToolLogic::Upload& upload :
             CameraToolLogic::UploadsFor(c.path, "u7", c.admin, "CLS", c.toUser, c.toClass))
        {
            EXPECT_EQ(upload.path, c.path);
            keys.push_back(upload.key);
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(CameraToolLogic, PicturesOfTheSameSecondGetNamesOfTheirOwn)
{
    EXPECT_EQ(CameraToolLogic::PlainPictureName("2026-01-02_03-04-05"), "2026-01-02_03-04-05.png");
    EXPECT_EQ(CameraToolLogic::PlainPictureName("2026-01-02_03-04-05"),
              "2026-01-02_03-04-05_2.png");
    EXPECT_EQ(CameraToolLogic::PlainPictureName("2026-01-02_03-04-05"),
              "2026-01-02_03-04-05_3.png");
    EXPECT_EQ(CameraToolLogic::PlainPictureName("2026-01-02_03-04-06"), "2026-01-02_03-04-06.png");
}

TEST_F(CameraToolSession, WithoutThePromptThePictureIsSavedAsAPngOfTheWidth)
{
    ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", true);
    for (const glm::ivec2& size : {glm::ivec2(1000, 562), glm::ivec2(1920, 1080)})
    {
        SCOPED_TRACE(size.x);
        ConfigManager::SetIntVariable("cameraHorizontalRes", size.x);
        // The card manager names a card's picture by the second: the next shot waits for a
        // new one.
        const std::string before = Logic(kPrimary)->GetLastSavedPath();
        for (const std::string stamp = Qe::FileSystem::GenDateTimeSecStr();
             stamp == Qe::FileSystem::GenDateTimeSecStr();)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Shoot(kPrimary);
        S().Frames(6);
        const std::string path = Logic(kPrimary)->GetLastSavedPath();
        ASSERT_NE(path, before);
        EXPECT_FALSE(CameraToolLogic::IsPicturePending());
        EXPECT_FALSE(S().GetCore().GetConfirmationPrompt()->IsShowing());
        EXPECT_EQ(glm::ivec2(Logic(kPrimary)->GetPhoto().GetSize()), size);
        // A project is open: the picture is its view card's, in the card's folder.
        EXPECT_NE(path.find('/'), std::string::npos) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".png");
        const std::filesystem::path file = WaitForFile(path);
        EXPECT_EQ(PngSize(file), size);
        EXPECT_EQ(PromptText("promptTitle"), "Saved to " + file.string());
        // Kept beside the session's other pictures, to be looked at.
        std::error_code error;
        std::filesystem::create_directories(s_kept, error);
        std::filesystem::copy_file(file,
                                   s_kept / ("camera-photo-" + std::to_string(size.x) + ".png"),
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
}

TEST_F(CameraToolSession, ThePngIsWhatTheHeadSeesAtSixtyDegrees)
{
    ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", true);
    // Neither the forced full resolution nor its notice on the head's view.
    ConfigManager::SetBoolVariable("highResCameraCapture", false);
    const bool quality = ConfigManager::GetBoolVariable("useHighDataQuality");
    ConfigManager::SetBoolVariable("useHighDataQuality", false);
    ConfigManager::SetIntVariable("cameraHorizontalRes", 1000);
    const glm::ivec2 size(1000, 562);
    S().LookAt(glm::vec3(0.3f, 1.7f, 0.6f), glm::vec3(0.0f, 1.2f, -1.0f));
    const std::string before = Logic(kPrimary)->GetLastSavedPath();
    for (const std::string stamp = Qe::FileSystem::GenDateTimeSecStr();
         stamp == Qe::FileSystem::GenDateTimeSecStr();)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Shoot(kPrimary);
    S().Frames(6);
    const std::string path = Logic(kPrimary)->GetLastSavedPath();
    ASSERT_NE(path, before);
    const std::filesystem::path file = WaitForFile(path);
    std::error_code error;
    std::filesystem::create_directories(s_kept, error);
    std::filesystem::copy_file(file, s_kept / "camera-photo-of-the-head.png",
                               std::filesystem::copy_options::overwrite_existing, error);
    const PillowPicture png = ReadWithPillow(file);
    ASSERT_EQ(png.size, size);
    // The same head, the same field of view.
    const Raster same = S().Picture(size, "same-head");
    EXPECT_GE(Matching(same, png, 8), 0.95);
    // A head turned away sees another picture.
    S().LookAt(glm::vec3(0.3f, 1.7f, 0.6f), glm::vec3(-0.6f, 1.5f, -1.0f));
    const Raster turned = S().Picture(size, "turned-head");
    EXPECT_LT(Matching(turned, png, 8), 0.5);
    ConfigManager::SetBoolVariable("useHighDataQuality", quality);
}

TEST_F(CameraToolSession, ThePromptWaitsRefusesTheOtherHandAndShowOnTvKeepsIt)
{
    ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", false);
    ConfigManager::SetIntVariable("cameraHorizontalRes", 640);
    ConfirmationPrompt& prompt = *S().GetCore().GetConfirmationPrompt();
    Shoot(kPrimary);
    EXPECT_TRUE(CameraToolLogic::IsPicturePending());
    EXPECT_TRUE(prompt.IsShowing());
    EXPECT_EQ(prompt.GetText(), "Save the photo?");
    EXPECT_EQ(prompt.GetTitle(), "");
    // On the prompt view the first button is the second option.
    EXPECT_EQ(PromptText("promptLabel"), "Save the photo?");
    EXPECT_EQ(PromptText("option1Label"), "Cancel");
    EXPECT_EQ(PromptText("option2Label"), "Show on TV");
    EXPECT_EQ(PromptText("option3Label"), "Save");
    const std::string saved = Logic(kPrimary)->GetLastSavedPath();

    // The other hand's release is not taken while a picture waits.
    ASSERT_NE(Logic(kSecondary), nullptr);
    EXPECT_FALSE(Logic(kSecondary)->OnButtonUnpress(S().Controller(kSecondary), nullptr, kTrigger));

    // On the TV, and the prompt still asks.
    Logic(kPrimary)->ShowPhotoOnTV();
    const Raster& tv = S().GetCore().GetRoom()->GetDisplayedRaster();
    EXPECT_EQ(glm::ivec2(tv.GetSize()), glm::ivec2(640, 360));
    S().Frames(2);
    EXPECT_TRUE(CameraToolLogic::IsPicturePending());
    EXPECT_FALSE(Logic(kPrimary)->IsPromptDone());

    // Cancel drops it: nothing saved.
    Logic(kPrimary)->CancelPhoto();
    EXPECT_FALSE(CameraToolLogic::IsPicturePending());
    EXPECT_TRUE(Logic(kPrimary)->IsPromptDone());
    EXPECT_EQ(Logic(kPrimary)->GetLastSavedPath(), saved);
}

TEST_F(CameraToolSession, TheMenuBoxesFollowTheSettingsOnBothHands)
{
    auto* primary = S().Find<CameraToolMenuHandler>(kPrimary);
    auto* secondary = S().Find<CameraToolMenuHandler>(kSecondary);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", false);
    s_roots.emplace_back(primary->LoadMenu());
    GuiElement* right = s_roots.back().get();
    s_roots.emplace_back(secondary->LoadMenu());
    GuiElement* left = s_roots.back().get();
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    CaptureManager& capture = *S().GetCore().GetCaptureManager();
    auto checked = [](GuiElement* root, const char* name)
    {
        auto* box = dynamic_cast<Button*>(root->FindChild(name));
        return box && box->IsChecked();
    };
    EXPECT_FALSE(checked(left, "skip_save_confirmation_checkbox"));

    Qe::BasicEvents::GUIAction tick;
    tick.action = "skip_save_confirmation";
    tick.checked = true;
    primary->OnEvent(tick);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("cameraToolSkipConfirmation"));
    EXPECT_EQ(capture.GetAreMenusDirty(), std::make_pair(false, true));
    secondary->Update(0.0f);
    EXPECT_TRUE(checked(left, "skip_save_confirmation_checkbox"));
    EXPECT_EQ(capture.GetAreMenusDirty(), std::make_pair(false, false));

    // Another action still marks the other hand's menu.
    Qe::BasicEvents::GUIAction other;
    other.action = "something_else";
    secondary->OnEvent(other);
    EXPECT_EQ(capture.GetAreMenusDirty(), std::make_pair(true, false));
    primary->Update(0.0f);
    EXPECT_EQ(capture.GetAreMenusDirty(), std::make_pair(false, false));
}
