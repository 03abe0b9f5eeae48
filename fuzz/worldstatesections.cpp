// A serialised section buffer (the second half of every snapshot) as outside input:
// refused with a reason, or decoded into a buffer whose every section decodes and which
// serialises to the same bytes; then each section's getter runs over it.
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <cstdlib>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StateSync::SectionedBuffer target;
    if (!StateSync::DecodeSectionedBuffer(data, size, target).IsOk())
        return 0;
    // A buffer of all 31 sections serialises to the same bytes; an older one of fewer
    // sections comes back with its missing sections at the last one's start.
    uint64_t count = 0;
    std::memcpy(&count, data, sizeof count);
    const std::vector<uint8_t> again = StateSync::SerialiseSections(target);
    if (count == uint64_t(StateSync::SectionedBuffer::k_sectionCount) &&
        (again.size() != size || std::memcmp(again.data(), data, size) != 0))
        std::abort();
    for (int i = 0; i < StateSync::SectionedBuffer::k_sectionCount; ++i)
        if (!StateSync::WorldStateFields::CheckSection(target, i))
            std::abort();
    StateSync::StringList texts;
    StateSync::WorldStateFields::GetStringListField(target, StateSync::UserGeometrySection, texts);
    StateSync::Labels labels;
    StateSync::WorldStateFields::GetLabelListField(target, StateSync::LabelsSection, labels);
    Raster palette;
    StateSync::WorldStateFields::GetRasterField(target, StateSync::PaletteRasterSection, palette);
    return 0;
}
