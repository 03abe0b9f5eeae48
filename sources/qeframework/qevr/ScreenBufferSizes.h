#pragma once
#include <cstdint>

namespace Qe
{
// The desktop window's sizes, or those of the view being drawn: the framebuffer in
// pixels and the window in screen units (equal unless the display scales). The
// application receives them every drawn frame and passes them to the VR back end.
struct ScreenBufferSizes
{
    int32_t m_framebufferWidth = 0;
    int32_t m_framebufferHeight = 0;
    int32_t m_windowWidth = 0;
    int32_t m_windowHeight = 0;
};
} // namespace Qe
