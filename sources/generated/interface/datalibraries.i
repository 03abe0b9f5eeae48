// sources/datalibraries: the catalogues hosts list to the user. The volume library's
// entries travel as VolumeLibraryList; script names as wide strings (text in both
// hosts); the shader-setting library takes project handles. Core hands out the shared
// instances (Core::GetVolumeLibrary, ...); a host may make its own, which works on the
// same files.

%{
#include "datalibraries/PythonScriptLibrary.h"
#include "datalibraries/ScriptLibraryBase.h"
#include "datalibraries/ShaderSettingLibrary.h"
#include "datalibraries/TeleprompterScriptLibrary.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/ExerciseLibrary.h"
#include "datalibraries/QuestionLibrary.h"
%}

%include <std_wstring.i>
%template(WStringVector) std::vector<std::wstring>;

// The path overload reads as the text one in both hosts.
%ignore VolumeLibrary::ImportProject(const std::filesystem::path&);
%ignore ShaderSettingRecord;

%include "datalibraries/VolumeLibrary.h"
%template(VolumeLibraryList) std::vector<VolumeLibrary::LibraryEntry>;
%include "datalibraries/ScriptLibraryBase.h"
%include "datalibraries/PythonScriptLibrary.h"
%include "datalibraries/TeleprompterScriptLibrary.h"
%include "datalibraries/ShaderSettingLibrary.h"

// The exercise and question catalogues; their entries travel as ExerciseLibraryList and
// QuestionLibraryList.
%include "datalibraries/QuestionLibrary.h"
%template(QuestionLibraryList) std::vector<QuestionLibrary::QuestionEntry>;
%include "datalibraries/ExerciseLibrary.h"
%template(ExerciseLibraryList) std::vector<ExerciseLibrary::ExerciseEntry>;
