#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/IExercise.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class MultipleChoiceExercise;

// A named, ordered list of exercises. Copies share the exercise objects. Its binary form is
// a ".vea" file and the module list inside a presentation (LearningModuleFile.h).
class VE_API LearningModule
{
public:
    // One exercise of the module with the version of its record and its type code (the
    // exercise's GetExerciseType; NoType while it holds none).
    struct ExerciseInfo
    {
        ExerciseInfo() = default;
        explicit ExerciseInfo(IExercisePtr held)
            : type(held ? held->GetExerciseType() : IExercise::NoType), exercise(std::move(held))
        {
        }

        int32_t version = k_learningModuleVersion;
        int32_t type = IExercise::NoType;
        IExercisePtr exercise;
    };

    LearningModule() = default;
    explicit LearningModule(const std::string& name) : m_name(name) {}

    int32_t GetVersion() const { return m_version; }
    std::string GetName() const { return m_name; }
    // Appends a copy of the record.
    void AddExercise(const ExerciseInfo& info) { m_exercises.push_back(info); }
    std::vector<ExerciseInfo> GetExercises() const { return m_exercises; }
#ifndef SWIG
    // The multiple-choice exercises in module order; they live as long as the module. (Hosts
    // get them as shared handles: learningmodules.i.)
    std::vector<MultipleChoiceExercise*> GetMultipleChoiceExercises() const;
#endif
    // The project names the exercises need, each once, in byte order.
    std::vector<std::string> GetProjectNames() const;

    // Writes the module to the path below the ProgramData root, replacing a file there
    // whole (written beside it and renamed); false, with the reason logged, when the module
    // cannot be encoded or the file not written.
    bool WriteFile(const std::filesystem::path& path) const;
    // Writes "narration/<name>.vea" (separators and control characters of the name become
    // '_') and returns that path; empty when it could not be written.
    std::filesystem::path WriteFile(const std::string& name) const;

private:
    int32_t m_version = k_learningModuleVersion;
    std::string m_name;
    std::vector<ExerciseInfo> m_exercises;

    friend class ExerciseBodies;
};

using LearningModuleList = std::vector<LearningModule>;

// The module at the handle's position, in the ".vea" form: the module's version, name and
// exercise count, then each exercise record. Throws std::runtime_error with the reason for
// a short read, a count that the bytes left cannot hold and an unknown exercise type; the
// module then holds what was read before.
VE_API void ReadLearningModule(Qe::FileHandle file, LearningModule& module);
// Writes the module at the handle's position. Throws std::runtime_error, before writing
// that record, for a record without an exercise or whose type is not its exercise's.
VE_API void WriteLearningModule(const LearningModule& module, Qe::FileHandle file);
// The module's ".vea" bytes.
VE_API std::string EncodeLearningModule(const LearningModule& module);
