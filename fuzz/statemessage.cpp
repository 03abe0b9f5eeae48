// State messages back to back, as a datagram or a stream frame carries them, applied to a
// fresh world state through the register: every message is either applied, read past, or
// refused with a reason, and a refused one leaves the field block as it was. The same
// bytes then go through once more with room-wide states dropped.
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldState.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
void Walk(const uint8_t* data, size_t size, bool dropGlobalStates)
{
    StateSync::WorldState state;
    state.Reset();
    Qe::FileHandle stream(std::make_unique<MemoryFileNoCopy>(const_cast<uint8_t*>(data), size), "");
    std::vector<char> before(StateSync::WorldStateBlock::k_size);
    while (stream.Tell() < size)
    {
        std::memcpy(before.data(), state.GetFieldData(), before.size());
        const size_t start = stream.Tell();
        const Ve::Status status =
            StateProcessorRegister::ProcessState(&state, stream, dropGlobalStates);
        if (status.IsOk())
            continue;
        if (status.Reason().empty() || stream.Tell() < start)
            std::abort();
        if (std::memcmp(before.data(), state.GetFieldData(), before.size()) != 0)
            std::abort(); // a refused message changed the state
        if (!StateProcessorRegister::CanContinue(status))
            break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Walk(data, size, false);
    Walk(data, size, true);
    return 0;
}
