// A teacher's lesson XML file as outside input: the loader reports every problem as text
// and returns modules whose exercises all encode to ".vea" bytes.
#include "foundation/learningmodules/LearningModuleLoader.h"
#include "support/FuzzSupport.h"

#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "lesson.xml");
    LearningModuleLoader loader(nullptr);
    const LearningModuleList modules = loader.LoadFromXML(file.Path());
    for (const LearningModule& module : modules)
    {
        try
        {
            EncodeLearningModule(module);
        }
        catch (const std::exception&)
        {
            std::abort(); // the loader built a record the file form refuses
        }
    }
    return 0;
}
