#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "statesync/IStateProcessor.h"

#include <string>

namespace StateSync
{
class WorldState;
}

// The one decoder of state messages: maps each code of IStateProcessor::Types to the
// processor that knows its body, and derives the processor hash by which builds with the
// same set and order of state kinds recognise each other. All of it is process-wide: it
// is built once, when first used or when a register object is made, and only read
// afterwards, so any thread may dispatch. Making further register objects finds the same
// content and changes nothing.
class VE_API StateProcessorRegister
{
public:
    // The status code of a message that was read whole but whose value was not stored;
    // the stream stands on the next message.
    static constexpr int k_valueDropped = 1;

    StateProcessorRegister();
    ~StateProcessorRegister();

    // 64 lower-case hexadecimal digits: the SHA-256 of GetStateNames().
    static std::string GetProcessorHash();
    // The hash input: the names of the states in registration order with nothing between
    // them, then the version mark of the session protocol.
    static std::string GetStateNames();

    // Decodes the one message that starts at the stream's position and applies it to
    // state; the caller's stream moves past what was read (copies share the position).
    // With dropGlobalStates a room-wide state is read into a scratch world state of the
    // calling thread instead, so the stream stays aligned while state is neither changed
    // nor marked changed. A per-user state, or any state without the flag, is applied and
    // sets state's changed flag.
    // Errors: an unknown code (the stream stands after the code), a body that cannot be
    // read (see IStateProcessor::UpdateState): the caller drops the rest of its datagram,
    // frame or record. An error with the code k_valueDropped leaves the stream aligned
    // (see CanContinue).
    static Ve::Status ProcessState(StateSync::WorldState* state, Qe::FileHandle stream,
                                   bool dropGlobalStates);

    // Whether a walk over back-to-back messages may go on after this result.
    static bool CanContinue(const Ve::Status& status)
    {
        return status.IsOk() || status.Code() == k_valueDropped;
    }

    // The processor of a code, or null for a code not in the table.
    static IStateProcessor* GetProcessor(int32_t code);
};
