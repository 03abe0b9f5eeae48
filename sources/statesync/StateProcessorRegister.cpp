#include "statesync/StateProcessorRegister.h"

#include "qeframework/qecrypto/SHA256.h"
#include "statesync/WorldState.h"
#include "statesync/detail/StateProcessorTable.h"

#include <array>
#include <map>

namespace
{
// Appended to the state names before hashing: it changes whenever the session protocol
// changes in a way older builds cannot speak (this one admits clients by access code).
constexpr const char* k_protocolMark = "13";
// Codes run from 201 to 700.
constexpr int32_t k_highestCode = 700;
// A scratch state that absorbed more section bytes than this is made afresh: dropped
// strokes are appended to it and would otherwise pile up.
constexpr uint64_t k_scratchSectionLimit = uint64_t(1) << 20;

struct RegisterContent
{
    std::map<int32_t, IStateProcessor*> processors;
    std::array<IStateProcessor*, k_highestCode + 1> byCode{};
    std::string stateNames;
    std::string processorHash;
};

const RegisterContent& Content()
{
    static const RegisterContent content = []
    {
        RegisterContent built;
        for (const StateSync::Processors::Registration& entry :
             StateSync::Processors::Registrations())
        {
            built.processors[entry.code] = entry.processor;
            built.byCode[size_t(entry.code)] = entry.processor;
            built.stateNames += entry.name;
        }
        built.stateNames += k_protocolMark;
        built.processorHash = sha256(built.stateNames);
        return built;
    }();
    return content;
}

// The sink of dropped room-wide bodies, one per calling thread, so that the server's and
// the client's threads never write the same state.
StateSync::WorldState& Scratch()
{
    thread_local StateSync::WorldState scratch;
    if (!scratch.GetFieldData() || scratch.m_sections.GetStreamSize() > k_scratchSectionLimit)
        scratch.Reset();
    return scratch;
}
} // namespace

StateProcessorRegister::StateProcessorRegister()
{
    Content();
}

StateProcessorRegister::~StateProcessorRegister() = default;

std::string StateProcessorRegister::GetProcessorHash()
{
    return Content().processorHash;
}

std::string StateProcessorRegister::GetStateNames()
{
    return Content().stateNames;
}

IStateProcessor* StateProcessorRegister::GetProcessor(int32_t code)
{
    if (code < 0 || code > k_highestCode)
        return nullptr;
    return Content().byCode[size_t(code)];
}

Ve::Status StateProcessorRegister::ProcessState(StateSync::WorldState* state, Qe::FileHandle stream,
                                                bool dropGlobalStates)
{
    if (!state || !state->GetFieldData())
        return Ve::Status::Error("No world state to apply a state message to");
    int32_t code = 0;
    size_t count = 0;
    if (!stream.Read(reinterpret_cast<char*>(&code), sizeof(code), &count) || count != sizeof(code))
        return Ve::Status::Error("A state message ends before its code");
    IStateProcessor* processor = GetProcessor(code);
    if (!processor)
        return Ve::Status::Error("Unknown state processor type " + std::to_string(code));
    if (dropGlobalStates && processor->IsGlobalState())
    {
        Ve::Status status = processor->UpdateState(&Scratch(), std::move(stream));
        return CanContinue(status) ? Ve::Status::Ok() : status;
    }
    Ve::Status status = processor->UpdateState(state, std::move(stream));
    if (status.IsOk())
        state->m_changed = true;
    return status;
}

namespace
{
// The register of the library, made as it loads.
const StateProcessorRegister s_libraryRegister;
} // namespace
