// The Video tab: capture mode, resolution, frame rate, bit rate and the capture switches,
// locked while a capture runs.
#include "menustates/config/ConfigMenuState.h"

#include "configsettings/ConfigManager.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "projects/ProjectServices.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
const int32_t kFrameRates[4] = {24, 30, 45, 60};

// The argument of a resolution button: a decimal int32, or nothing.
bool ParseInt32(const std::string& text, int32_t& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN ||
        parsed > INT32_MAX)
        return false;
    value = int32_t(parsed);
    return true;
}
} // namespace

const std::vector<std::string>& ConfigMenuState::CaptureModes()
{
    static const std::vector<std::string> modes = {"Normal", "Stereo 360", "Stereo 180", "Mono 360",
                                                   "Anaglyph"};
    return modes;
}

std::vector<ResolutionOption> ConfigMenuState::ResolutionOptionsFor(const std::string& mode)
{
    if (mode == "Stereo 360")
        return {
            {"4096 x 4096", 4096, 4096}, {"5120 x 5120", 5120, 5120}, {"5760 x 5760", 5760, 5760}};
    if (mode == "Stereo 180")
        return {{"3600 x 7200", 3600, 7200}};
    if (mode == "Mono 360")
        return {
            {"4096 x 2048", 4096, 2048}, {"5120 x 2560", 5120, 2560}, {"5760 x 2880", 5760, 2880}};
    return {{"1280 x 720", 1280, 720},
            {"1920 x 1080", 1920, 1080},
            {"2560 x 1440", 2560, 1440},
            {"3840 x 2160", 3840, 2160}};
}

size_t ConfigMenuState::ShownResolution(const std::vector<ResolutionOption>& options,
                                        int32_t height)
{
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].height == height)
            return i;
    return 0;
}

std::string ConfigMenuState::ShownCaptureMode(const std::string& mode)
{
    const auto& modes = CaptureModes();
    // A stored text that names no mode shows the flat mode, whose resolutions it gets.
    return std::find(modes.begin(), modes.end(), mode) != modes.end() ? mode : modes[0];
}

std::string ConfigMenuState::StepCaptureMode(const std::string& mode, bool up)
{
    const auto& modes = CaptureModes();
    const size_t i = size_t(std::find(modes.begin(), modes.end(), mode) - modes.begin());
    return modes[(i + (up ? 1 : 4)) % 5];
}

int32_t ConfigMenuState::ShownFrameRate(int32_t rate)
{
    return std::find(std::begin(kFrameRates), std::end(kFrameRates), rate) != std::end(kFrameRates)
               ? rate
               : kFrameRates[0];
}

int32_t ConfigMenuState::StepFrameRate(int32_t rate, bool up)
{
    const size_t i = size_t(std::find(std::begin(kFrameRates), std::end(kFrameRates), rate) -
                            std::begin(kFrameRates));
    return kFrameRates[(i + (up ? 1 : 3)) % 4];
}

bool ConfigMenuState::Capturing() const
{
    ProjectServices* core = GetCore();
    KeyFrameManager* keyFrames = core ? core->GetKeyFrameManager() : nullptr;
    return keyFrames && keyFrames->GetIsCapturing();
}

void ConfigMenuState::RefreshCaptureLabels()
{
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    m_resolutions = ResolutionOptionsFor(mode);
    SetLabel("label_current_capture_mode", ShownCaptureMode(mode));
    const size_t shown =
        ShownResolution(m_resolutions, ConfigManager::GetIntVariable("videoCaptureResolution"));
    SetLabel("label_current_resolution", m_resolutions[shown].label);
    SetLabel("label_current_framerate",
             std::to_string(ShownFrameRate(ConfigManager::GetIntVariable("captureFrameRate"))));
}

void ConfigMenuState::StepResolution(bool up)
{
    const size_t n = m_resolutions.size();
    if (n == 0)
        return;
    const size_t i =
        ShownResolution(m_resolutions, ConfigManager::GetIntVariable("videoCaptureResolution"));
    const size_t next = up ? (i + 1) % n : (i + n - 1) % n;
    ConfigManager::SetIntVariable("videoCaptureResolution", m_resolutions[next].height);
    RefreshCaptureLabels();
}

void ConfigMenuState::StepFrameRateControl(bool up)
{
    const int32_t next = StepFrameRate(ConfigManager::GetIntVariable("captureFrameRate"), up);
    SetLabel("label_current_framerate", std::to_string(next));
    ConfigManager::SetIntVariable("captureFrameRate", next);
}

void ConfigMenuState::BuildVideoTab()
{
    // The bit rate is what the video receiver encodes at; during a capture the slider
    // springs back to the stored value.
    BindSlider("BitRateSlider", "capture_bitRate_value", "captureBitRateMbps", "captureBitRate",
               "%.1f Mbps", ConfigManager::GetFloatVariable("captureBitRateMbps"));
    Handler bitRate = m_handlers["captureBitRate"];
    On("captureBitRate",
       [this, bitRate](const Qe::BasicEvents::GUIAction& event)
       {
           if (Capturing())
           {
               SetSlider("BitRateSlider", ConfigManager::GetFloatVariable("captureBitRateMbps"));
               return;
           }
           bitRate(event);
       });
    BindSlider("CameraSmoothingSlider", "camera_smoothing_value", "cameraSmoothing",
               "captureCameraSmoothing", "%.1f",
               ConfigManager::GetFloatVariable("cameraSmoothing"));
    SetChecked("check_dataQuality", ConfigManager::GetBoolVariable("useHighDataQuality"));
    On("captureDataQuality",
       [this](const Qe::BasicEvents::GUIAction& event)
       {
           if (Capturing())
           {
               SetChecked("check_dataQuality", !event.checked);
               return;
           }
           ConfigManager::SetBoolVariable("useHighDataQuality", event.checked);
       });
    BindCheck("check_msaa", "useMSAA", "useMSAA");
    BindCheck("scaleBar", "renderScaleBar", "scaleBar");
    RefreshCaptureLabels();

    auto locked = [this](std::function<void()> body)
    {
        return [this, body](const Qe::BasicEvents::GUIAction&)
        {
            if (!Capturing())
                body();
        };
    };
    for (const bool up : {true, false})
    {
        On(up ? "vidcapture_increase_state" : "vidcapture_decrease_state",
           locked(
               [this, up]
               {
                   const std::string next =
                       StepCaptureMode(ConfigManager::GetStringVariable("videoCaptureMode"), up);
                   ConfigManager::SetStringVariable("videoCaptureMode", next);
                   ConfigManager::SetIntVariable("videoCaptureResolution",
                                                 ResolutionOptionsFor(next).front().height);
                   RefreshCaptureLabels();
               }));
        On(up ? "vidcapture_increase_resolution" : "vidcapture_decrease_resolution",
           locked([this, up] { StepResolution(up); }));
        On(up ? "vidcapture_increase_framerate" : "vidcapture_decrease_framerate",
           locked([this, up] { StepFrameRateControl(up); }));
    }
    for (const char* variable : {"stereoResolution", "captureResolution"})
        On(variable,
           [this, variable](const Qe::BasicEvents::GUIAction& event)
           {
               if (Capturing())
                   return;
               int32_t value = 0;
               if (!ParseInt32(event.argument, value))
               {
                   VE_LOG_WARNING("The settings menu's \"%s\" button has the argument \"%s\", "
                                  "which is not a number",
                                  variable, event.argument.c_str());
                   return;
               }
               ConfigManager::SetIntVariable(variable, value);
               RefreshCaptureLabels();
           });
    AskReset("video_resetDefaults",
             "This will change all <b>Video</b> settings back to their defaults.",
             {"captureBitRateMbps", "cameraSmoothing", "useHighDataQuality", "renderScaleBar",
              "captureFrameRate", "videoCaptureMode", "videoCaptureResolution"},
             "<b>Video</b> settings restored to defaults.", false);
}
