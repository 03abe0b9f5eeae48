// A snapshot delta from a peer: the first input byte splits the rest into the field-block
// patch and the section patch, applied to a known base. Refused with a reason and the
// target unchanged, or the patched state is whole and diffs back to a delta that rebuilds
// it; the patch rules themselves run on the raw input too.
#include "multiplayer/bdelta/BDelta.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <cstdlib>
#include <cstring>

namespace
{
const StateSync::WorldState& Base()
{
    static StateSync::WorldState base = []
    {
        StateSync::WorldState state;
        state.Reset();
        StateSync::WorldStateFields::SetStringField(state.m_sections,
                                                    StateSync::OpenedProjectSection, "brain");
        return state;
    }();
    return base;
}

bool SameState(const StateSync::WorldState& a, const StateSync::WorldState& b)
{
    return std::memcmp(a.GetFieldData(), b.GetFieldData(), StateSync::WorldStateBlock::k_size) ==
               0 &&
           StateSync::SerialiseSections(a.m_sections) == StateSync::SerialiseSections(b.m_sections);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* out = nullptr;
    size_t outSize = 0;
    if (bdelta_apply_patch("old bytes", 9, data, size, &out, &outSize) == 0)
        std::free(out);
    if (size == 0)
        return 0;
    const size_t split = std::min<size_t>(data[0], size - 1);
    const uint8_t* fields = data + 1;
    const uint8_t* sections = fields + split;
    StateSync::WorldState target;
    target.Reset();
    target.Set<int32_t>(StateSync::WorldStateBlock::SkyboxID, 5);
    if (!StateSync::ApplySnapshotDelta(Base(), fields, split, sections, size - 1 - split, target)
             .IsOk())
    {
        if (target.Get<int32_t>(StateSync::WorldStateBlock::SkyboxID) != 5)
            std::abort();
        return 0;
    }
    Ve::Result<StateSync::SnapshotDelta> delta = StateSync::MakeSnapshotDelta(Base(), target);
    if (!delta.IsOk())
        return 0;
    StateSync::WorldState rebuilt;
    if (!StateSync::ApplySnapshotDelta(Base(), delta->fields.data(), delta->fields.size(),
                                       delta->sections.data(), delta->sections.size(), rebuilt)
             .IsOk() ||
        !SameState(rebuilt, target))
        std::abort();
    return 0;
}
