#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/LearningModule.h"

#include <string>

class ExerciseServices;
class NarrationLibrary;

namespace pugi
{
class xml_node;
}

// Turns files into learning modules for the host: a ".vea" file by its name in the
// narration library or by path, and a lesson XML file in which a teacher writes one or
// more modules by hand (root elements "LearningModule"). The XML is read leniently:
// every problem becomes one line of the error message and the rest of the document is
// still used. The loader owns no modules; it returns them by value, and it never follows
// a lesson to other files.
//
//   LearningModuleLoader loader(core->GetNarrationLibrary());
//   LearningModuleList modules = loader.LoadFromXML("lessons/anatomy.xml");
//   std::string problems = loader.GetErrorMessage();
class VE_API LearningModuleLoader
{
public:
    // The library resolves names for LoadFromVEA; the exercises are made with the services
    // (both may be null).
    explicit LearningModuleLoader(NarrationLibrary* library, ExerciseServices* core = nullptr)
        : m_library(library), m_core(core)
    {
    }

    // The accumulated report; a missing or damaged file or a parse error replaces it,
    // every other problem appends a line.
    std::string GetErrorMessage() const { return m_errorMessage; }

    // The module of a ".vea" file: by its file name in the narration library (opened only
    // inside "narration" of the program data) or, with fromLibrary false, by path. A file
    // missing or unreadable gives the default module and "  The file is invalid".
    LearningModule LoadFromVEA(const std::string& path, bool fromLibrary = true);
    // The modules of a lesson XML file in document order; empty when the file is missing
    // or does not parse.
    LearningModuleList LoadFromXML(const std::string& path);

private:
    VE_INTERNAL void ParseLearningModule(const pugi::xml_node& node, LearningModuleList& modules);
    VE_INTERNAL LearningModule::ExerciseInfo ParsePromptExercise(const pugi::xml_node& node);
    VE_INTERNAL LearningModule::ExerciseInfo
    ParseMultipleChoiceExercise(const pugi::xml_node& node);
    VE_INTERNAL LearningModule::ExerciseInfo ParseMenuExercise(const pugi::xml_node& node);
    VE_INTERNAL LearningModule::ExerciseInfo ParseMeshSelectionExercise(const pugi::xml_node& node);
    VE_INTERNAL LearningModule::ExerciseInfo ParseControllerExercise(const pugi::xml_node& node);
    VE_INTERNAL LearningModule::ExerciseInfo ParseToolSelectionExercise(const pugi::xml_node& node);
    VE_INTERNAL LearningModule::ExerciseInfo ParseLabelDraggingExercise(const pugi::xml_node& node);
    void MissingFile(const std::string& path);

    NarrationLibrary* m_library = nullptr;
    ExerciseServices* m_core = nullptr;
    std::string m_errorMessage;
};
