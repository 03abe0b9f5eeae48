#include "support/gl/LeakSuppressions.h"

// The GL driver stack (Mesa's EGL and GLX front ends, the software rasteriser and its
// LLVM, the X client libraries) keeps allocations it never frees. They are not the
// engine's: the engine's GL objects live in the driver, not on the heap of the test.
// Matched by module, so the engine's own leaks still show.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libglapi.so\n"
           "leak:libLLVM\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n";
}

namespace VeTest::Detail
{
void UseDriverLeakSuppressions() {}
} // namespace VeTest::Detail
