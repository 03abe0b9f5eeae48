#pragma once
#include <string>

// Stand-in: the audio device lists. No capture device is open.
class AudioDeviceSelector
{
public:
    static std::string GetCurrentInputDeviceName() { return std::string(); }
};
