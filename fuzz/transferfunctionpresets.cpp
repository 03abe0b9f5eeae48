// The transfer-function preset documents (the shipped set and the user's own): every
// preset checked, the damaged ones left out with a reason, and the kept ones written back
// and read again unchanged.
#include "menustates/transferfunction/TransferFunctionPresets.h"

#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> skipped;
    const auto presets = TransferFunctionPresets::ReadDocument(text, &skipped);
    if (!presets)
        return 0;
    const std::string written = TransferFunctionPresets::WriteDocument(*presets);
    std::vector<std::string> skippedAgain;
    const auto again = TransferFunctionPresets::ReadDocument(written, &skippedAgain);
    if (!again || !skippedAgain.empty() || again->size() != presets->size())
        std::abort();
    for (const auto& [name, preset] : *presets)
    {
        const TransferFunctionPreset& back = again->at(name);
        if (back.colors != preset.colors || back.opacities != preset.opacities)
            std::abort();
    }
    return 0;
}
