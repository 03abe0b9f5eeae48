// The voice recorder in the engine, held by simulated hands: a note recorded from the radial
// button lands as one MP3 file named by its start time in the run's folder under the music
// folder, of the length recorded, and both hands' lists show it; the panel's stop while idle
// only warns; the overlays follow the recorder. The radial recording runs with one project, an
// attached bound one and the attached one current: the notes belong to the run, not to a
// project, so each set-up lists the one note.
#include "support/ToolSessionMenus.h"

#include "audio/audiorecorder/AudioRecorder.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/toolshared/LevelMeter.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolLogic.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolMenuHandler.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
constexpr int kRate = 12000;

// The length ffprobe reads from the file's audio stream, in seconds (negative when it cannot):
// its duration less the encoder's delay at the start, which the file's header states.
double ProbedSeconds(const std::filesystem::path& file, std::string& format)
{
    const std::string command = "ffprobe -v error -select_streams a:0 -show_entries "
                                "format=format_name:stream=start_time,duration "
                                "-of default=noprint_wrappers=1 '" +
                                file.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1.0;
    char line[256];
    double seconds = -1.0;
    double start = 0.0;
    while (fgets(line, sizeof line, pipe))
    {
        const std::string text(line);
        if (text.rfind("format_name=", 0) == 0)
            format = text.substr(12, text.find_first_of("\r\n") - 12);
        else if (text.rfind("duration=", 0) == 0)
            seconds = std::atof(text.c_str() + 9);
        else if (text.rfind("start_time=", 0) == 0)
            start = std::atof(text.c_str() + 11);
    }
    pclose(pipe);
    return seconds < 0.0 ? seconds : seconds - start;
}

class VoiceRecorderToolSession : public VeTest::ToolMenuSessionTest<VoiceRecorderToolMenuHandler>
{
};

// One project, an attached bound one, the attached one current.
class VoiceRecorderToolProjects : public VeTest::WithSessionProjects<VoiceRecorderToolSession>
{
};
} // namespace

TEST_P(VoiceRecorderToolProjects, ARadialRecordingListsOneMp3OfItsLengthInBothHands)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_EQ(S().Attached() != nullptr, GetParam().attached);
    ASSERT_EQ(S().GetCore().GetCurrentProject(),
              GetParam().attachedCurrent ? S().Attached() : S().Project());
    S().SelectTool("VoiceRecorderTool");
    auto* logic = S().Find<VoiceRecorderToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    ASSERT_NE(Menu(kPrimary), nullptr);
    ASSERT_NE(Menu(kSecondary), nullptr);
    GuiElement* primary = Load(kPrimary);
    GuiElement* secondary = Load(kSecondary);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    AudioRecorder& recorder = *S().GetCore().GetAudioRecorder();
    S().Frames(1);
    // Before the first note of the run the lists are empty and the radial offers to record.
    EXPECT_TRUE(Menu(kPrimary)->GetListedNames().empty());
    auto* radial = S().Find<RadialMenuComponent>(kPrimary);
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "Record");
    auto* state = dynamic_cast<Label*>(primary->FindChild("state_description"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetText(), "<b><c#FFFFFF88>IDLE</c></b>");

    logic->Record();
    ASSERT_EQ(recorder.GetState(), 1);
    // A second start while recording is refused by the recorder: still one note.
    logic->Record();
    // A second and a half of a 440 Hz tone as the microphone's blocks.
    std::vector<int16_t> tone(kRate * 3 / 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
    recorder.WriteSamples(tone.data(), int(tone.size() * sizeof(int16_t)));
    S().Frames(2);
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "Stop");
    EXPECT_EQ(state->GetText(), "<b><c#FFFFFF88>RECORDING</c></b>");
    EXPECT_GT(logic->GetBlinkPhase(), 0.0f);

    // The meter and the dot at the tip: five bars from orange to violet, hanging along minus
    // the controller's Z axis, and the dot beside them. The renderer is emptied after each
    // frame's drawing: the logic queues them once more for the count and the picture.
    const glm::vec3 tracked = S().TrackedTip(kPrimary);
    S().LookAt(tracked + glm::vec3(0.0f, 0.05f, 0.3f), tracked);
    const Raster without = S().Picture({128, 96}, "recorder-without-overlays");
    logic->Update(VeTest::ToolSession::kFrameSeconds);
    const glm::vec3 tip = S().ExpectedTip(kPrimary);
    int bases = 0;
    int ends = 0;
    int dots = 0;
    for (const GeometryRenderer::Vertex& v : S().GetCore().GetGeometryRenderer()->GetVertices())
    {
        if (v.size != LevelMeter::kVertexSize || glm::distance(v.position, tip) > 0.2f)
            continue;
        bases += v.GetColour() == glm::ivec4(255, 128, 0, 255);
        ends += v.GetColour() == glm::ivec4(100, 0, 200, 255);
        dots += v.GetColour().g == 0 && v.GetColour().b == 0 && v.GetColour().a == 255;
    }
    EXPECT_EQ(bases, LevelMeter::kBars);
    EXPECT_EQ(ends, LevelMeter::kBars);
    EXPECT_EQ(dots, 1);
    const Raster with = S().Picture({128, 96}, "recorder-with-overlays");
    ASSERT_TRUE(without.Valid() && with.Valid());
    ASSERT_EQ(without.GetDataSize(), with.GetDataSize());
    int changed = 0;
    for (size_t i = 0; i < with.GetDataSize(); ++i)
        changed += std::abs(int(with.GetData()[i]) - int(without.GetData()[i])) > 30;
    // At a silent level the bars are a millimetre long: the dot is what the picture shows.
    EXPECT_GE(changed, 10) << "the overlays are seen in the picture";

    // The radial's Stop.
    logic->Stop();
    EXPECT_EQ(recorder.GetState(), 0);
    // The tone, and whatever the session's microphone (if any) added while recording.
    const double recorded = double(recorder.GetSamplesWritten()) / kRate;
    EXPECT_GE(recorded, 1.5);
    S().Frames(1);
    EXPECT_EQ(logic->GetBlinkPhase(), 0.0f);
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "Record");
    const std::vector<std::string> listed = Menu(kPrimary)->GetListedNames();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(Menu(kSecondary)->GetListedNames(), listed);
    EXPECT_TRUE(std::regex_match(listed[0], std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.mp3)")))
        << listed[0];
    // Both hands' flags were consumed.
    EXPECT_EQ(recorder.GetRecordingsChanged(), std::make_pair(false, false));

    // The run's folder is named like its first note, inside the sandbox's music folder.
    const std::filesystem::path folder = recorder.GetRecordingsFolder();
    EXPECT_TRUE(std::regex_match(folder.filename().string(),
                                 std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)")));
    const std::filesystem::path file = folder / listed[0];
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::string format;
    const double seconds = ProbedSeconds(file, format);
    EXPECT_EQ(format, "mp3");
    EXPECT_NEAR(seconds, recorded, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Projects, VoiceRecorderToolProjects, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);

TEST_F(VoiceRecorderToolSession, TwoNotesInOneSecondAreTwoFilesAndAnIdleStopOnlyWarns)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("VoiceRecorderTool");
    auto* logic = S().Find<VoiceRecorderToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    Load(kPrimary);
    AudioRecorder& recorder = *S().GetCore().GetAudioRecorder();
    std::vector<int16_t> quiet(kRate / 4, 100);
    for (int i = 0; i < 2; ++i)
    {
        Qe::BasicEvents::GUIAction capture;
        capture.action = "recording_capture";
        Menu(kPrimary)->OnEvent(capture);
        ASSERT_EQ(recorder.GetState(), 1);
        recorder.WriteSamples(quiet.data(), int(quiet.size() * sizeof(int16_t)));
        Qe::BasicEvents::GUIAction stop;
        stop.action = "recording_stop";
        Menu(kPrimary)->OnEvent(stop);
        ASSERT_EQ(recorder.GetState(), 0);
    }
    S().Frames(1);
    // Whether or not both fell in one second, neither replaced the other.
    EXPECT_EQ(Menu(kPrimary)->GetListedNames().size(), 2u);

    // Stopping while idle is a warning in the log, no dialog on the headset user's frame.
    S().Log().Clear();
    Qe::BasicEvents::GUIAction stop;
    stop.action = "recording_stop";
    Menu(kPrimary)->OnEvent(stop);
    EXPECT_EQ(recorder.GetState(), 0);
    EXPECT_NE(S().Log().Text().find("Cannot stop recording in current state."), std::string::npos);
    // Unknown actions change nothing.
    Qe::BasicEvents::GUIAction other;
    other.action = "recording_capturex";
    Menu(kPrimary)->OnEvent(other);
    EXPECT_EQ(recorder.GetState(), 0);
}

TEST(VoiceRecorderTool, TheMeterBarsAndTheDotFollowTheirRules)
{
    // Level 0 counts as 1; a loud level is capped at 10 cm.
    EXPECT_NEAR(LevelMeter::BarLength(0, 0), 0.000005f + 0.001f, 1e-9f);
    EXPECT_NEAR(LevelMeter::BarLength(0, 2), 0.00005f + 0.001f, 1e-9f);
    EXPECT_NEAR(LevelMeter::BarLength(1000, 1), 1000 * 0.00003f + 0.001f, 1e-7f);
    EXPECT_FLOAT_EQ(LevelMeter::BarLength(100000, 2), 0.1f);
    EXPECT_FLOAT_EQ(LevelMeter::BarLength(100000, 0), 0.1f);
    EXPECT_EQ(LevelMeter::BarLength(100, 5), 0.0f);
    // Half bright at the start of a recording, a period of pi seconds at 2 per second.
    EXPECT_EQ(VoiceRecorderToolLogic::DotRed(0.0f), 127);
    EXPECT_EQ(VoiceRecorderToolLogic::DotRed(float(M_PI) / 2.0f), 254);
    EXPECT_EQ(VoiceRecorderToolLogic::DotRed(float(3.0 * M_PI / 2.0)), 0);
}

// In a room of a real server, muted: a note is still recorded from the radial and listed, and
// the meter is drawn all the same (it does not follow the session's mute).
TEST_F(VoiceRecorderToolSession, InARoomAMutedUserStillRecordsANoteWithItsMeter)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    VeTest::ToolSessionRoom room(S());
    ASSERT_TRUE(room.Joined()) << room.Failure();
    ASSERT_EQ(S().Client().GetState(), MultiplayerClient::Connected);
    const bool muted = S().Client().GetIsMuted();
    S().Client().SetIsMuted(true);
    S().SelectTool("VoiceRecorderTool");
    auto* logic = S().Find<VoiceRecorderToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    Load(kPrimary);
    S().Frames(1);
    AudioRecorder& recorder = *S().GetCore().GetAudioRecorder();
    logic->Record();
    ASSERT_EQ(recorder.GetState(), 1);
    std::vector<int16_t> tone(kRate / 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
    recorder.WriteSamples(tone.data(), int(tone.size() * sizeof(int16_t)));
    room.FramesUntil([] { return false; }, std::chrono::milliseconds(100));
    logic->Update(VeTest::ToolSession::kFrameSeconds);
    const glm::vec3 tip = S().ExpectedTip(kPrimary);
    int bars = 0;
    for (const GeometryRenderer::Vertex& v : S().GetCore().GetGeometryRenderer()->GetVertices())
        bars += v.size == LevelMeter::kVertexSize && glm::distance(v.position, tip) < 0.2f &&
                v.GetColour() == glm::ivec4(255, 128, 0, 255);
    EXPECT_EQ(bars, LevelMeter::kBars);
    logic->Stop();
    EXPECT_EQ(recorder.GetState(), 0);
    S().Frames(1);
    EXPECT_EQ(Menu(kPrimary)->GetListedNames().size(), 1u);
    S().Client().SetIsMuted(muted);
}
