#pragma once
#include "common/VeApi.h"

#include <string>

namespace Qe::VR
{
// Whether the OpenVR model number is one of the two Windows Mixed Reality controllers
// whose buttons the engine maps differently: "WindowsMR: 0x045E/0x066A/0/1" or
// "WindowsMR: 0x045E/0x066A/0/2", compared whole.
VE_API bool IsWindowsMixedRealityController(const std::string& modelNumber);
} // namespace Qe::VR
