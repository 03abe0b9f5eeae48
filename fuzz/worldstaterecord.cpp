// A world-state record as a narration or presentation file carries it, read as outside
// input: refused with a reason and the target unchanged, or read into a state that
// writes the same record again.
#include "statesync/WorldStateRecord.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldStateDecode.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StateSync::WorldState target;
    target.Reset();
    target.Set<int32_t>(StateSync::WorldStateBlock::SkyboxID, 5);
    size_t consumed = 0;
    if (!StateSync::DecodeWorldStateRecord(data, size, target, &consumed).IsOk())
    {
        if (target.Get<int32_t>(StateSync::WorldStateBlock::SkyboxID) != 5)
            std::abort();
        return 0;
    }
    if (consumed > size)
        std::abort();
    // The filler bytes of an older record's layout are not carried, so only a state's
    // own record must come back unchanged: write it, read it, write it again.
    Qe::FileHandle first(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Write(first, target);
    StateSync::WorldState back;
    if (!StateSync::DecodeWorldStateRecord(first.GetPointerConst(), first.GetSize(), back).IsOk())
        std::abort();
    Qe::FileHandle second(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Write(second, back);
    if (first.GetSize() != second.GetSize() ||
        std::memcmp(first.GetPointerConst(), second.GetPointerConst(), first.GetSize()) != 0)
        std::abort();
    return 0;
}
