#pragma once
#include <cstdint>
#include <string>

// The texts and colour choices of the HUD and its scale bar, apart from drawing.
namespace HudTexts
{
// The recording timer's markup after `seconds`: light, orange past a minute, dark red and
// bold past 89 seconds.
std::string RecordingTimestamp(int seconds);
// A capture device's name as the voice panel shows it: the part in brackets when there
// is one ("Microphone (USB Audio)" shows "USB Audio").
std::string ShownDeviceName(const std::string& deviceName);
// The scale bar is drawn black over a bright green screen (skybox -2).
bool ScaleBarIsDark(int32_t skyboxId, int32_t greenScreenArgb);
} // namespace HudTexts
