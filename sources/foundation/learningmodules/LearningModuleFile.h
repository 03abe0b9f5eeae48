#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/LearningModule.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The learning-module binary form on a serialisation stream: one exercise record (record
// version, type code, the body of its kind), a module, and the module list of a
// presentation (int32 count, then the modules).
namespace QeSerialisation
{
// The bytes between the stream's position and its end.
VE_API size_t BytesLeft(const Serialiser& s);
// Reads an int32 count of items of at least minimumItemBytes each; throws, naming `what`,
// when it is negative or more than the bytes left can hold.
VE_API size_t ReadBoundedCount(Serialiser& s, size_t minimumItemBytes, const char* what);

VE_API void ReadExerciseInfo(Serialiser& s, LearningModule::ExerciseInfo& info);
VE_API void WriteExerciseInfo(Serialiser& s, const LearningModule::ExerciseInfo& info);
VE_API void ReadLearningModule(Serialiser& s, LearningModule& module);
VE_API void WriteLearningModule(Serialiser& s, const LearningModule& module);
VE_API void ReadLearningModuleList(Serialiser& s, std::vector<LearningModule>& modules);
VE_API void WriteLearningModuleList(Serialiser& s, const std::vector<LearningModule>& modules);
} // namespace QeSerialisation
