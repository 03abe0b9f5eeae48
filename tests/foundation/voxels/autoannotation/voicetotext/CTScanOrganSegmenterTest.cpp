#include <Python.h>

#include "foundation/voxels/autoannotation/voicetotext/CTScanOrganSegmenter.h"

#include "foundation/voxels/autoannotation/voicetotext/RunnerConsole.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "platform/MessageBox.h"
#include "python/EmbeddedPython.h"
#include "python/PythonRunner.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <map>

namespace
{
// Windows of a pretend desktop: the application's two windows (one of them hidden by
// the host) and the console that AllocateConsole opens.
class SimulatedWindows : public Platform::ProcessWindows
{
public:
    std::vector<Platform::WindowHandle> List() override
    {
        std::vector<Platform::WindowHandle> all = {1, 2};
        if (consoleOpen)
        {
            all.push_back(3);
        }
        return all;
    }
    bool IsVisible(Platform::WindowHandle w) override { return visible[w]; }
    void SetVisible(Platform::WindowHandle w, bool v) override
    {
        visible[w] = v;
        calls.push_back((v ? "show " : "hide ") + std::to_string(w));
    }
    bool AllocateConsole() override
    {
        calls.push_back("allocate");
        const bool opened = !consoleOpen;
        consoleOpen = true;
        visible[3] = true;
        return opened;
    }
    void FreeConsole() override
    {
        calls.push_back("free");
        consoleOpen = false;
    }
    void HideConsoleWindow() override { SetVisible(3, false); }

    std::map<Platform::WindowHandle, bool> visible = {{1, true}, {2, false}};
    bool consoleOpen = false;
    std::vector<std::string> calls;
};

// Installs the simulated windows and a recording script runner for a test's scope.
class OutsideRunnerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windows = std::make_shared<SimulatedWindows>();
        m_previousWindows = Platform::SetProcessWindowsSystem(windows);
        m_previousRunner = PythonRunner::SetScriptRunner(
            [this](const std::string& runner, const std::string& script,
                   const std::vector<std::wstring>& arguments)
            {
                runs.push_back({runner, script, arguments});
                // What the windows looked like while the script ran.
                visibleDuringRun = windows->visible;
                return answer;
            });
        m_previousBox = Platform::SetMessageBoxHandler(
            [this](const Platform::MessageBoxRequest& request)
            {
                boxes.push_back(request.caption + ": " + request.text);
                return int(Platform::IDOK);
            });
    }
    void TearDown() override
    {
        Platform::SetProcessWindowsSystem(m_previousWindows);
        PythonRunner::SetScriptRunner(m_previousRunner);
        Platform::SetMessageBoxHandler(m_previousBox);
    }

    struct Run
    {
        std::string runner;
        std::string script;
        std::vector<std::wstring> arguments;
    };
    std::shared_ptr<SimulatedWindows> windows;
    std::vector<Run> runs;
    std::map<Platform::WindowHandle, bool> visibleDuringRun;
    std::vector<std::string> boxes;
    bool answer = false;

private:
    std::shared_ptr<Platform::ProcessWindows> m_previousWindows;
    PythonRunner::ScriptRunner m_previousRunner;
    Platform::MessageBoxHandler m_previousBox;
};

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}
} // namespace

using CTScanOrganSegmenterTest = OutsideRunnerFixture;
using RunnerConsoleTest = OutsideRunnerFixture;
// With the speech package installed (a stand-in of its two calls), the whole-file route
// is the outside script's, whether or not another test started the interpreter.
class TranscribeFileTest : public OutsideRunnerFixture
{
protected:
    void SetUp() override
    {
        OutsideRunnerFixture::SetUp();
        if (Py_IsInitialized())
            Python("import sys, types\n"
                   "whisper = types.ModuleType('whisper')\n"
                   "whisper.load_model = whisper.load_audio = lambda *a, **k: None\n"
                   "sys.modules['whisper'] = whisper\n");
    }
    void TearDown() override
    {
        if (Py_IsInitialized())
            Python("import sys\nsys.modules.pop('whisper', None)\n");
        OutsideRunnerFixture::TearDown();
    }
    static void Python(const char* code)
    {
        const PyGILState_STATE gil = PyGILState_Ensure();
        const int failed = PyRun_SimpleString(code);
        PyGILState_Release(gil);
        ASSERT_EQ(failed, 0) << code;
    }
};

TEST_F(CTScanOrganSegmenterTest, HandsTheCalibrationAndTheVolumeToTheRunnerAndFails)
{
    VeTest::LogCapture log;
    CTScanOrganSegmenter segmenter;
    const glm::mat4 affine = glm::translate(glm::mat4(1.0f), glm::vec3(-1.5f, 2.0f, 120.25f));
    EXPECT_FALSE(segmenter.CreateTotalSegmentatorMask("/data/ct/project.veg", affine,
                                                      glm::vec4(0.0f, 1.0f, 16.0f, 0.0f)));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].runner, "totalSegmentatorRunner");
    EXPECT_EQ(runs[0].script, "generateTotalSegmentatorMask.py");

    std::vector<std::wstring> expected = {Wide(
        (Dorvask::GetPythonHome() / "totalSegmentatorRunner" / "generateTotalSegmentatorMask.py")
            .string())};
    const char* matrix[16] = {"1.000000",  "0.000000", "0.000000",   "0.000000",
                              "0.000000",  "1.000000", "0.000000",   "0.000000",
                              "0.000000",  "0.000000", "1.000000",   "0.000000",
                              "-1.500000", "2.000000", "120.250000", "1.000000"};
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            expected.push_back(L"--a" + std::to_wstring(c) + std::to_wstring(r));
            expected.push_back(Wide(matrix[c * 4 + r]));
        }
    }
    for (const char* entry : {"--bias", "0.000000", "--scale", "1.000000", "--bitsPerPixel",
                              "16.000000", "--vegBias", "0.000000", "--pyLocation"})
    {
        expected.push_back(Wide(entry));
    }
    expected.push_back(Wide(Dorvask::GetPythonHome().string()));
    expected.push_back(L"--inputPath");
    expected.push_back(L"/data/ct/project.veg");
    EXPECT_EQ(runs[0].arguments, expected);
    EXPECT_EQ(runs[0].arguments.size(), 45u);

    // The console was up and the windows away while the script ran; afterwards the
    // window that was shown is back and the console hidden.
    EXPECT_FALSE(visibleDuringRun[1]);
    EXPECT_TRUE(visibleDuringRun[3]);
    EXPECT_TRUE(windows->visible[1]);
    EXPECT_FALSE(windows->visible[2]);
    EXPECT_FALSE(windows->visible[3]);
    EXPECT_EQ(boxes, std::vector<std::string>{"Notification: Inference failed\n"});
    EXPECT_TRUE(log.Contains("P: Veltrin is now working to segment this image volume. The GUI "
                             "window is hidden, but Veltrin is still running! \n"));
    EXPECT_TRUE(log.Contains("P: When the prediction has finished, the GUI window will reopen. "
                             "Please do not close this console window.\n"));
}

TEST_F(CTScanOrganSegmenterTest, ARunnerThatSucceedsStillMergesNothing)
{
    answer = true;
    VeTest::LogCapture log;
    EXPECT_FALSE(CTScanOrganSegmenter().CreateTotalSegmentatorMask("p.veg", glm::mat4(1.0f),
                                                                   glm::vec4(0.0f)));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(log.Contains("its mask is not merged"));
}

TEST(CTScanOrganSegmenterDefault, WithoutARunnerNothingRunsAndNothingWaits)
{
    VeTest::LogCapture log;
    EXPECT_FALSE(CTScanOrganSegmenter().CreateTotalSegmentatorMask("p.veg", glm::mat4(1.0f),
                                                                   glm::vec4(0.0f)));
    EXPECT_TRUE(log.Contains("Outside scripts are not run here"));
}

TEST_F(RunnerConsoleTest, HidesTheVisibleWindowsBehindAConsoleAndBringsThemBack)
{
    EXPECT_EQ(GetProcessWindows(), (std::vector<Platform::WindowHandle>{1, 2}));
    HideWindowsAndOpenConsole();
    EXPECT_EQ(windows->calls, (std::vector<std::string>{"hide 1", "free", "allocate"}));
    windows->calls.clear();
    CloseConsoleAndShowWindows();
    EXPECT_EQ(windows->calls, (std::vector<std::string>{"free", "hide 3", "show 1"}));
    // The platform's own implementation has no windows and does nothing.
    Platform::SetProcessWindowsSystem(nullptr);
    EXPECT_TRUE(GetProcessWindows().empty());
    HideWindowsAndOpenConsole();
    CloseConsoleAndShowWindows();
}

TEST_F(TranscribeFileTest, PassesTheFilesAndTheModelAsSevenArguments)
{
    WhisperRunner runner(WhisperRunner::Services{});
    EXPECT_FALSE(runner.TranscribeFile("/audio/talk.wav", "/audio/talk.txt"));
    answer = true;
    // UTF-8 paths arrive as their characters, not as their bytes.
    EXPECT_TRUE(runner.TranscribeFileWithModel("/audio/f\xc3\xbcnf \xf0\x9f\x8e\xa4.wav",
                                               "/audio/out.txt", "small.en"));
    ASSERT_EQ(runs.size(), 2u);
    const std::wstring script =
        Wide((Dorvask::GetPythonHome() / "whisperRunner" / "whisperRunner.py").string());
    EXPECT_EQ(runs[0].runner, "whisperRunner");
    EXPECT_EQ(runs[0].script, "whisperRunner.py");
    EXPECT_EQ(runs[0].arguments, (std::vector<std::wstring>{
                                     script, L"--inputPath", L"/audio/talk.wav", L"--outputPath",
                                     L"/audio/talk.txt", L"--model", L"medium.en"}));
    EXPECT_EQ(runs[1].arguments[2], L"/audio/f\u00fcnf \U0001F3A4.wav");
    EXPECT_EQ(runs[1].arguments[6], L"small.en");

    // Models outside whisper's names and paths that are not UTF-8 never reach the runner.
    VeTest::LogCapture log;
    EXPECT_FALSE(runner.TranscribeFileWithModel("a.wav", "a.txt", "base.en --evil"));
    EXPECT_FALSE(runner.TranscribeFileWithModel("a\xff.wav", "a.txt", "base.en"));
    EXPECT_FALSE(runner.TranscribeFileWithModel("", "a.txt", "base.en"));
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_TRUE(log.Contains("Unknown speech model: base.en --evil"));
    // Relative paths are made absolute, so that none can pass for an option.
    EXPECT_TRUE(runner.TranscribeFileWithModel("-v.wav", "out.txt", "base.en"));
    EXPECT_EQ(runs.back().arguments[2],
              Wide((std::filesystem::current_path() / "-v.wav").string()));
}
