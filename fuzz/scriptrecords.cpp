// The script record files ("scripts/ScriptRecords.bin" and
// "pythonScripts/PythonScriptRecords.bin") as the libraries read them: the teleprompter's
// layout with its reserved text and the Python one without, each count held to the bytes
// left and every name and stored path checked. What reads is written again and must come
// back as it was.
#include "datalibraries/detail/ScriptCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const bool reserved : {true, false})
    {
        const auto records = DataLibraries::ParseScriptRecords(bytes, reserved);
        if (!records)
            continue;
        const std::string written = DataLibraries::WriteScriptRecords(*records, reserved);
        // The bytes after the records are not part of them.
        if (bytes.compare(0, written.size(), written) != 0)
            std::abort();
    }
    return 0;
}
