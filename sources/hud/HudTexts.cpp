#include "hud/detail/HudTexts.h"

#include <cstdio>

namespace HudTexts
{
std::string RecordingTimestamp(int seconds)
{
    const bool late = seconds > 89;
    const char* colour = late ? "780000FF" : seconds > 59 ? "E89C38FF" : "EEEEEEFF";
    char text[96];
    std::snprintf(text, sizeof text, "%s<c#%s>%d:%02d</c>%s", late ? "<b>" : "", colour,
                  seconds / 60, seconds % 60, late ? "</b>" : "");
    return text;
}

std::string ShownDeviceName(const std::string& deviceName)
{
    // What "\(.*\)?" matches: from the first opening bracket to the end.
    const size_t open = deviceName.find('(');
    if (open == std::string::npos)
    {
        return deviceName;
    }
    std::string inner = deviceName.substr(open + 1);
    if (!inner.empty() && inner.back() == ')')
    {
        inner.pop_back();
    }
    return inner;
}

bool ScaleBarIsDark(int32_t skyboxId, int32_t greenScreenArgb)
{
    const auto argb = uint32_t(greenScreenArgb);
    const int red = int(argb >> 16 & 0xFF);
    const int green = int(argb >> 8 & 0xFF);
    const int blue = int(argb & 0xFF);
    return skyboxId == -2 && red * red + green * green + blue * blue > 25600;
}
} // namespace HudTexts
