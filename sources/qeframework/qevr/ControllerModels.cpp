#include "qeframework/qevr/ControllerModels.h"

namespace Qe::VR
{
bool IsWindowsMixedRealityController(const std::string& modelNumber)
{
    return modelNumber == "WindowsMR: 0x045E/0x066A/0/1" ||
           modelNumber == "WindowsMR: 0x045E/0x066A/0/2";
}
} // namespace Qe::VR
