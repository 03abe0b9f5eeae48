#include "foundation/voxels/autoannotation/voicetotext/CTScanOrganSegmenter.h"

#include "foundation/voxels/autoannotation/voicetotext/RunnerConsole.h"
#include "foundation/voxels/autoannotation/voicetotext/detail/Utf8.h"
#include "logging/Print.h"
#include "python/EmbeddedPython.h"
#include "python/PythonRunner.h"
#include "qeframework/qeassert/VeAssert.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::wstring Decimal(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    return VoiceToTextDetail::Utf8ToWide(text);
}
} // namespace

bool CTScanOrganSegmenter::CreateTotalSegmentatorMask(const std::filesystem::path& path,
                                                      const glm::mat4& affine,
                                                      const glm::vec4& calibration)
{
    std::vector<std::wstring> arguments;
    arguments.push_back(
        GetRunnerScriptPath("totalSegmentatorRunner", "generateTotalSegmentatorMask.py"));
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            arguments.push_back(L"--a" + std::to_wstring(c) + std::to_wstring(r));
            arguments.push_back(Decimal(affine[c][r]));
        }
    }
    const wchar_t* const calibrationFlags[] = {L"--bias", L"--scale", L"--bitsPerPixel",
                                               L"--vegBias"};
    for (int i = 0; i < 4; ++i)
    {
        arguments.push_back(calibrationFlags[i]);
        arguments.push_back(Decimal(calibration[i]));
    }
    arguments.push_back(L"--pyLocation");
    arguments.push_back(VoiceToTextDetail::Utf8ToWide(Dorvask::GetPythonHome().string()));
    // The volume to segment, which the script could not know otherwise.
    arguments.push_back(L"--inputPath");
    arguments.push_back(VoiceToTextDetail::Utf8ToWide(std::filesystem::absolute(path).string()));

    HideWindowsAndOpenConsole();
    Print(LogLevel::Python, "Veltrin is now working to segment this image volume. The GUI window "
                            "is hidden, but Veltrin is still running! ");
    Print(LogLevel::Python, "When the prediction has finished, the GUI window will reopen. Please "
                            "do not close this console window.");
    Print(LogLevel::Python, "%s", "");
    const bool ran = PythonRunner::RunScript("totalSegmentatorRunner",
                                             "generateTotalSegmentatorMask.py", arguments);
    CloseConsoleAndShowWindows();
    if (ran)
    {
        // A runner that reports success would leave a mask that nothing here merges yet.
        Print(LogLevel::Warning,
              "The organ segmentation script finished, but its mask is not merged into %s.",
              path.string().c_str());
        return false;
    }
    NotificationMessage("Inference failed");
    return false;
}
