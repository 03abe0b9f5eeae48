#pragma once
#include <AL/alc.h>
#include <string>
#include <vector>

namespace AudioDetail
{
// OpenAL's device lists: names one after the other, each ended by a NUL, the list ended
// by an empty name.
std::vector<std::string> SplitDeviceList(const ALCchar* list);
// The string OpenAL answers, up to its first NUL; empty when it answers none.
std::string AlcString(ALCdevice* device, ALCenum what);
} // namespace AudioDetail
