// A learning-module file (".vea") as outside input: shared between machines and carried
// inside downloaded presentations. A module that reads must write back into bytes that
// read again to the same encoding.
#include "foundation/learningmodules/LearningModule.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace
{
bool ReadModuleBytes(const std::string& bytes, LearningModule& module)
{
    Qe::FileHandle input(std::make_unique<MemoryFileAppenable>(), "");
    input.Write(bytes.data(), bytes.size());
    input.Seek(0);
    try
    {
        ReadLearningModule(input, module);
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LearningModule module;
    if (!ReadModuleBytes(std::string(reinterpret_cast<const char*>(data), size), module))
        return 0;
    const std::string again = EncodeLearningModule(module);
    LearningModule back;
    if (!ReadModuleBytes(again, back) || EncodeLearningModule(back) != again)
        std::abort();
    for (const LearningModule::ExerciseInfo& info : back.GetExercises())
        if (!info.exercise)
            std::abort();
    return 0;
}
