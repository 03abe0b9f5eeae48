// sources/foundation/voxels/autoannotation/voicetotext and sources/sphinxvoicecontroller:
// the speech runner and the voice-command grammar that Core makes (GetWhisperRunner,
// GetVoiceCommandManager). A host transcribes audio (a whole file, or the recording the
// wave writer collected) and matches or carries out a sentence; both are made by Core
// alone.

%{
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "sphinxvoicecontroller/VoiceCommandManager.h"
%}

%include <std_wstring.i>

// The runner's services are Core's wave writer and mode.
%ignore WhisperRunner::WhisperRunner;
%ignore WhisperRunner::Services;
%include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"

// Core's manager, with its handlers registered: a host matches and runs sentences (the
// keywords come as IntStringMap).
%ignore VoiceCmd::VoiceCommandManager::VoiceCommandManager;
%ignore VoiceCmd::VoiceCommandManager::Match;
%ignore VoiceCmd::VoiceCommandManager::kLogFile;
%extend VoiceCmd::VoiceCommandManager {
    // The id of the first command the sentence matches (28 when none), and its keywords
    // by keyword id (entry 0 alone when none), as Match gives them.
    int32_t MatchCommand(const std::string& text) const
    {
        int32_t id = 0;
        std::map<int32_t, std::string> keywords;
        $self->Match(text, id, keywords);
        return id;
    }
    std::map<int32_t, std::string> MatchKeywords(const std::string& text) const
    {
        int32_t id = 0;
        std::map<int32_t, std::string> keywords;
        $self->Match(text, id, keywords);
        return keywords;
    }
}
%include "sphinxvoicecontroller/VoiceCommandManager.h"
