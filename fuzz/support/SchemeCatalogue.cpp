#include "SchemeCatalogue.h"

#include "FuzzSupport.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"

namespace Fuzz
{
void BuildVariantsWithoutPrograms(SchemeFile::Document& document)
{
    for (RenderSchemes::Render& render : document.renders)
        render.BuildVariants(document.globalOptions,
                             [](const std::string&, const std::string&, const std::string&)
                             { return std::shared_ptr<Qe::Shader>(); });
}

void InstallShippedSchemeCatalogue()
{
    Ve::Result<SchemeFile::Document> document =
        SchemeFile::Parse(SourceFile("data/shaders/RenderSchemes.xml"));
    if (!document)
        return;
    BuildVariantsWithoutPrograms(*document);
    RenderSchemes::GetRenders() = document->renders;
}
} // namespace Fuzz
