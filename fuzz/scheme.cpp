// The scheme file ("shaders/RenderSchemes.xml") as the render catalogue reads it: its
// renders, sliders, options, rules and global options, and the option combinations
// each render's variants are built from (without compiling programs).
#include "foundation/voxels/renderschemes/SchemeFile.h"
#include "support/SchemeCatalogue.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ve::Result<SchemeFile::Document> document =
        SchemeFile::Parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!document)
        return 0;
    Fuzz::BuildVariantsWithoutPrograms(*document);
    return 0;
}
