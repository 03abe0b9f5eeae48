#pragma once
#include "statesync/SectionedBuffer.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"

#include <cstring>

namespace KeyFrameCopy
{
// Makes `to` hold `from`'s fields, sections and supplemental image in its own field block,
// so that everything sharing the live state sees the change; its audio block stays.
inline void AssignWorldState(const StateSync::WorldState& from, StateSync::WorldState& to)
{
    const char* source = from.GetFieldData();
    char* target = to.GetFieldData();
    if (!source || !target)
    {
        from.Clone(to);
        return;
    }
    std::memcpy(target, source, StateSync::WorldStateBlock::k_size);
    to.m_sections = StateSync::SectionedBuffer(from.m_sections);
    to.m_supplementalImageName = from.m_supplementalImageName;
    to.m_supplementalImage = from.m_supplementalImage;
}
} // namespace KeyFrameCopy
