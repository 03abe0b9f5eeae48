#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace Platform
{
bool MakeLibrarySymbolsGlobal(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
    {
        return false;
    }
    // RTLD_NOLOAD only changes the flags of the loaded copy. The handle is kept on
    // purpose: the library stays loaded for the life of the process anyway.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL) != nullptr;
}
} // namespace Platform
