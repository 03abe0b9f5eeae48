// A skeleton's proof-reading file as a project's opening reads it: comments allowed, the
// whole file refused unless "visitedNodes" is null or a list of objects with a 64-bit
// integer "id".
#include "foundation/swcmanager/tracing/ProofreadingFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Ve::Result<std::vector<int64_t>> ids = SkeletonTracing::ParseProofreadingFile(text);
    // What is read back writes the same list again.
    if (ids &&
        !SkeletonTracing::ParseProofreadingFile(SkeletonTracing::FormatProofreadingFile(*ids)))
        __builtin_trap();
    return 0;
}
