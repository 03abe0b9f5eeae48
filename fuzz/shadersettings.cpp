// The shader-setting record file ("shaderSettings/ShaderSettingRecords.bin") as the
// library reads it: versioned records whose render pairs and colour switch matrix are
// counted, each count held to the bytes left. What reads is written again and must come
// back as it was.
#include "datalibraries/detail/ShaderSettingRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto records = DataLibraries::ParseShaderSettingRecords(bytes);
    if (records)
    {
        const std::string written = DataLibraries::WriteShaderSettingRecords(*records);
        if (bytes.compare(0, written.size(), written) != 0)
            std::abort();
    }
    return 0;
}
