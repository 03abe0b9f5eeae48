// sources/foundation/learningmodules: the exercises of learning modules (the eight kinds
// with their fields, versions and JSON forms), the learning module with its ".vea" form, the
// runner that plays a module and the recorder that makes new exercises in VR. JSON travels
// as text; a module's file form as bytes.

%{
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/IExercise.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/LearningModule.h"
#include "foundation/learningmodules/LearningModuleFile.h"
#include "foundation/learningmodules/LearningModuleLoader.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/learningmodules/ExerciseRecorders.h"
#include "foundation/learningmodules/IExerciseRecorder.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "foundation/learningmodules/MeshSelectionExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/ToolSelectionExercise.h"
#include "foundation/learningmodules/VoiceExercise.h"
#include "logging/Print.h"
// The host's form of SetMenu (menustates.i) takes the menus' multiple-choice state.
#include "menustates/multiplechoice/MultipleChoiceMenuState.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <json/json.h>

#include <memory>
%}

%shared_ptr(IExercise)
%shared_ptr(MenuExercise)
%shared_ptr(MultipleChoiceExercise)
%shared_ptr(ControllerExercise)
%shared_ptr(PromptExercise)
%shared_ptr(MeshSelectionExercise)
%shared_ptr(ToolSelectionExercise)
%shared_ptr(LabelDraggingExercise)
%shared_ptr(VoiceExercise)

%shared_ptr(IExerciseRecorder)
%shared_ptr(ControllerExerciseRecorder)
%shared_ptr(LabelDraggingExerciseRecorder)
%shared_ptr(MeshSelectionExerciseRecorder)

%rename(ExerciseResults) IExercise::Results;
%ignore ExerciseServices;
%ignore ExercisePlacedLabel;
%ignore ExerciseGuiAction;
%ignore ExerciseButtonLabel;
%ignore ExerciseVoicePrompt;
%ignore ExerciseConfirmation;
%ignore ExerciseButton;
%ignore ExerciseScene;
%ignore IExercise::SetToolchain;
%ignore PromptExercise::GetContinueButton;
%ignore LabelDraggingExercise::GetContinueButton;
%ignore MenuExercise::OnEvent;
%ignore MenuExercise::Matches;
%ignore MenuExercise::operator=;
%ignore VoiceExercise::GetUploadKeys;
%ignore IExerciseRecorder::SetToolchain;
%ignore IExerciseRecorder::SetOnEnded;
%ignore IExerciseRecorder::GetCancelButton;
%ignore LabelDraggingExerciseRecorder::GetCompleteButton;
%ignore LearningModuleState::SetToolchain;
%ignore LearningModuleRecorderState::SetToolchain;
%ignore IExercise::SetCallback;
%ignore IExercise::GetAsJson;
%ignore IExercise::LoadFromJson;
%ignore MenuExercise::GetAsJson;
%ignore MenuExercise::LoadFromJson;
%ignore MultipleChoiceExercise::GetAsJson;
%ignore MultipleChoiceExercise::LoadFromJson;
%ignore ControllerExercise::GetAsJson;
%ignore ControllerExercise::LoadFromJson;
%ignore PromptExercise::GetAsJson;
%ignore PromptExercise::LoadFromJson;
%ignore MeshSelectionExercise::GetAsJson;
%ignore MeshSelectionExercise::LoadFromJson;
%ignore ToolSelectionExercise::GetAsJson;
%ignore ToolSelectionExercise::LoadFromJson;
%ignore LabelDraggingExercise::GetAsJson;
%ignore LabelDraggingExercise::LoadFromJson;
%ignore IExercise::operator=;
%ignore ReadLearningModule;
%ignore WriteLearningModule;
%ignore EncodeLearningModule;
%ignore MenuExercise::MenuEvent::operator==;
%ignore ControllerExercise::ButtonEvent::operator==;
%ignore LearningModule::WriteFile(const std::filesystem::path&) const;
// The menu a question fills is the menus' multiple-choice state (menustates.i binds SetMenu
// over it).
%ignore MultipleChoiceExercise::SetMenu(MultipleChoiceMenu*);

// C# reserves "checked": it is checked_ there, as hosts already use it.
%warnfilter(314) checked;
%include "foundation/learningmodules/ExerciseServices.h"
%include "foundation/learningmodules/ExerciseVersions.h"
%include "foundation/learningmodules/IExercise.h"
%include "foundation/learningmodules/MenuExercise.h"
%include "foundation/learningmodules/MultipleChoiceExercise.h"
%include "foundation/learningmodules/ControllerExercise.h"
%include "foundation/learningmodules/PromptExercise.h"
%include "foundation/learningmodules/MeshSelectionExercise.h"
%include "foundation/learningmodules/ToolSelectionExercise.h"
%include "foundation/learningmodules/LabelDraggingExercise.h"
%include "foundation/learningmodules/VoiceExercise.h"

%template(MenuEventList) std::vector<MenuExercise::MenuEvent>;
%template(ButtonEventList) std::vector<ControllerExercise::ButtonEvent>;
%template(MultipleChoiceExerciseList) std::vector<std::shared_ptr<MultipleChoiceExercise>>;

#if defined(SWIGPYTHON)
%typemap(out) std::string LearningModule::Encode
%{ $result = PyBytes_FromStringAndSize($1.data(), Py_ssize_t($1.size())); %}
#endif

%include "foundation/learningmodules/LearningModule.h"
%template(ExerciseInfoList) std::vector<LearningModule::ExerciseInfo>;
%template(LearningModuleList) std::vector<LearningModule>;

%extend LearningModule {
    // The multiple-choice questions in module order, each a question the host can read and
    // answer; shared handles, as every other exercise handle is (the engine's own form, plain
    // pointers, is hidden from the bindings).
    std::vector<std::shared_ptr<MultipleChoiceExercise>> GetMultipleChoiceExercises() const
    {
        std::vector<std::shared_ptr<MultipleChoiceExercise>> found;
        for (const LearningModule::ExerciseInfo& info : $self->GetExercises())
            if (info.type == IExercise::MultipleChoice && info.exercise &&
                info.exercise->GetExerciseType() == IExercise::MultipleChoice)
                found.push_back(std::static_pointer_cast<MultipleChoiceExercise>(info.exercise));
        return found;
    }
    // The module's ".vea" bytes; empty, with the reason logged, when it cannot be encoded.
    std::string Encode() const
    {
        try
        {
            return EncodeLearningModule(*$self);
        }
        catch (const std::exception& e)
        {
            VE_LOG_WARNING("The learning module cannot be encoded: %s", e.what());
            return std::string();
        }
    }
    // Replaces this module by the ".vea" bytes; false, with the reason logged, when they
    // hold no module.
    bool Decode(const std::string& value)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        file.Write(value.data(), value.size());
        file.Seek(0);
        LearningModule read;
        try
        {
            ReadLearningModule(file, read);
        }
        catch (const std::exception& e)
        {
            VE_LOG_WARNING("Not a learning module: %s", e.what());
            return false;
        }
        *$self = read;
        return true;
    }
}

// The loader of lesson XML and ".vea" files; hosts hand it the narration library.
%include "foundation/learningmodules/LearningModuleLoader.h"

// The runner and the recorder (Core's GetLearningModuleState and
// GetLearningModuleRecorderState); the host starts modules by name and records exercises.
%include "foundation/learningmodules/IExerciseRecorder.h"
%include "foundation/learningmodules/ExerciseRecorders.h"
%include "foundation/learningmodules/LearningModuleState.h"
%include "foundation/learningmodules/LearningModuleRecorderState.h"
