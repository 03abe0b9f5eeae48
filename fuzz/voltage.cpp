// Voltage files as the skeleton manager's voltage import reads them: each part of the
// input one node's file of one value a line; a part that does not read whole leaves what
// the parts before it added, and every value read lies between the minimum and maximum.
#include "foundation/swcmanager/files/VoltageSeries.h"
#include "support/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SkeletonFiles::VoltageSeries series;
    int32_t node = 0;
    for (const std::string_view part : Fuzz::Split(data, size, 16))
    {
        SkeletonFiles::VoltageSeries before = series;
        if (!SkeletonFiles::AddVoltageText(part, node++, series))
            series = std::move(before);
    }
    for (const auto& line : series.lines)
        for (const auto& [n, value] : line)
            if (!(value >= series.minimum && value <= series.maximum))
                std::abort();
    return 0;
}
