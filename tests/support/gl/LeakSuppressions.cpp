#include "support/gl/LeakSuppressions.h"

#include <dlfcn.h>
#include <link.h>

// The GL driver stack (Mesa's EGL and GLX front ends, the software rasteriser and its
// LLVM, the X client libraries) keeps allocations it never frees. They are not the
// engine's: the engine's GL objects live in the driver, not on the heap of the test.
// Tests that start the whole engine also start its embedded Python, which is never
// shut down. OpenCASCADE keeps the work session of its STEP reader for the process
// (allocated through its own memory manager in TKernel, its editors in TKXSBase and
// TKSTEP). nng frees a closed socket's listener and pipes on its own reaper thread after
// the close has returned, which at the end of a process may not have run. The HEVC
// encoder of the panorama exports (x265) keeps a few blocks of its own for the process
// after its encoder is closed. assimp's binary FBX reader loses the zlib stream of a
// compressed array that does not inflate (the fast unwinder's stack ends in zlib, so
// it is matched by zlib's stream set-up). Matched by
// module, so the
// engine's own leaks still show.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libglapi.so\n"
           "leak:libLLVM\n"
           "leak:libX\n"
           "leak:libxcb\n"
           "leak:libpython3\n"
           "leak:_multiarray_umath\n"
           "leak:libcrypto\n"
           "leak:libsphinxbase\n"
           "leak:libpocketsphinx\n"
           "leak:_sparsetools\n"
           "leak:_ufuncs\n"
           "leak:libTKernel.so\n"
           "leak:libTKXSBase.so\n"
           "leak:libTKSTEP.so\n"
           "leak:libnng.so\n"
           "leak:libx265.so\n"
           "leak:libassimp.so\n"
           "leak:inflateInit2_\n";
}

namespace VeTest::Detail
{
void UseDriverLeakSuppressions() {}
} // namespace VeTest::Detail

namespace VeTest
{
void KeepGLDriverLoaded()
{
    // Every library loaded now (the driver's among them) is marked never to unload.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int
        {
            if (info->dlpi_name && *info->dlpi_name)
            {
                if (void* handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
                    dlclose(handle);
            }
            return 0;
        },
        nullptr);
}
} // namespace VeTest
