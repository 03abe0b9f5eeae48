#include "qeframework/qevr/IVR.h"

namespace Qe::VR
{
void IVR::EndEyeMultisampled(int32_t eye, int32_t /*samples*/)
{
    EndEye(eye);
}
} // namespace Qe::VR
