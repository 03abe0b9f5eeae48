// sources/statesync: the shared world state of a session. Hosts hold the one Core gives
// them, reset and clone it, and move it as the world-state record that narrations and
// presentations store; the field block and sections stay inside.

%{
#include "statesync/MaskStroke.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateRecord.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
%}

#if defined(SWIGPYTHON)
%typemap(out) std::string WriteRecord, std::string GetFieldBytes, std::string GetSectionBytes,
              std::string GetSupplementalImageBytes, std::string GetAudioFrameBytes
%{ $result = PyBytes_FromStringAndSize($1.data(), Py_ssize_t($1.size())); %}
#endif

// Mask edits that peers share, as hosts build them for the brush.
%include "statesync/MaskStroke.h"

%ignore StateSync::WorldState::GetFieldData;
%ignore StateSync::WorldState::m_fields;
%ignore StateSync::WorldState::m_audio;
%ignore StateSync::WorldState::m_supplementalImage;
%ignore StateSync::WorldState::m_sections;
%include "statesync/WorldState.h"

%extend StateSync::WorldState {
    // The world-state record of this state.
    std::string WriteRecord()
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        QeSerialisation::Write(file, *$self);
        return std::string(file.GetPointerConst(), file.GetSize());
    }
    // Replaces this state by the record in value; false, with the reason logged and the
    // state kept, when the record is damaged.
    bool ReadRecord(const std::string& value)
    {
        const Ve::Status status = StateSync::DecodeWorldStateRecord(value.data(), value.size(), *$self);
        if (!status)
            VE_LOG_WARNING("%s", status.Reason().c_str());
        return status.IsOk();
    }
}

// The decoder of state messages: the register, its processors and the processor hash.
// Results come back as a Status: IsOk, or the Reason the message was not applied (with
// Code() == StateProcessorRegister.k_valueDropped when only its value was dropped and
// the stream stands on the next message).
%{
#include "statesync/IStateProcessor.h"
#include "statesync/StateProcessorRegister.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
%}

namespace Ve
{
class Status
{
public:
    bool IsOk() const;
    const std::string& Reason() const;
    int Code() const;
};
}

%ignore IStateProcessor::operator=;
%include "statesync/IStateProcessor.h"
%include "statesync/StateProcessorRegister.h"

%extend StateProcessorRegister {
    // A stream over a copy of value (state messages back to back) for ProcessState.
    static Qe::FileHandle MessageStream(const std::string& value)
    {
        auto file = std::make_unique<MemoryFileAppenable>();
        file->Write(value.data(), value.size());
        file->Seek(0);
        return Qe::FileHandle(std::move(file), "");
    }
}

%extend StateSync::WorldState {
    // The 8,210 bytes of the field block (empty before the first Reset).
    std::string GetFieldBytes() const
    {
        const char* block = $self->GetFieldData();
        return block ? std::string(block, StateSync::WorldStateBlock::k_size) : std::string();
    }
    // The encoded value of section index (0-30) as it is stored.
    std::string GetSectionBytes(int index) const
    {
        if (!$self->m_sections.SeekSection(index))
            return std::string();
        const uint64_t start = $self->m_sections.GetOffsets()[size_t(index)];
        const uint64_t end = $self->m_sections.SectionEnd(index);
        const char* stream = $self->m_sections.GetStream().GetPointerConst();
        return end > start ? std::string(stream + start, size_t(end - start)) : std::string();
    }
    // The bytes of the picture shown to the room (empty when none is open); its name is
    // m_supplementalImageName.
    std::string GetSupplementalImageBytes() const
    {
        const Qe::FileHandle& image = $self->m_supplementalImage;
        if (!image.Valid() || !image.GetPointerConst())
            return std::string();
        return std::string(image.GetPointerConst(), image.GetSize());
    }
    // The audio frame of slot (0-31): 2,708 bytes of samples as received, 4 filler bytes
    // and the f64 time; empty for another slot or before the first Reset.
    std::string GetAudioFrameBytes(int slot) const
    {
        const Qe::FileHandle& audio = $self->m_audio;
        if (slot < 0 || slot > 31 || !audio.Valid() || !audio.GetPointerConst() ||
            audio.GetSize() < StateSync::WorldState::k_audioBytes)
            return std::string();
        return std::string(audio.GetPointerConst() + size_t(slot) * StateSync::WorldState::k_audioFrameBytes,
                           StateSync::WorldState::k_audioFrameBytes);
    }
}
