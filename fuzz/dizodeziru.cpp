// DizodEziru JSON neurons as the skeleton manager's import reads them: any JSON (comments
// allowed), members of any type and numbers of any size; a refused text says why, and
// nothing of it is trusted.
#include "foundation/swcmanager/files/DizodEziruReader.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Ve::Result<SWCP::Graph> graph = SkeletonFiles::ReadDizodEziruJSON(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!graph && graph.Reason().empty())
        std::abort(); // a refusal without its reason
    return 0;
}
