// One encoded value of a section's kind, as an update message's body carries it: the
// first input byte names the section, the rest is the value. A value that checks is
// stored in that section of a buffer and must then decode there whole.
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int index = data[0] % StateSync::SectionedBuffer::k_sectionCount;
    size_t consumed = 0;
    if (!StateSync::CheckSectionEncoding(index, data + 1, size - 1, &consumed).IsOk())
        return 0;
    if (consumed > size - 1)
        std::abort();
    StateSync::SectionedBuffer buffer;
    const uint8_t* value = data + 1;
    if (!buffer.SetSection(index, consumed,
                           [&](Qe::FileHandle& f)
                           { f.Write(reinterpret_cast<const char*>(value), consumed); }))
        std::abort();
    for (int i = 0; i < StateSync::SectionedBuffer::k_sectionCount; ++i)
        if (!StateSync::WorldStateFields::CheckSection(buffer, i))
            std::abort();
    return 0;
}
