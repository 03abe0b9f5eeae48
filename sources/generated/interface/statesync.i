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
%typemap(out) std::string WriteRecord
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
