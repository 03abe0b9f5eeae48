#pragma once
#include "foundation/voxels/renderschemes/SchemeFile.h"

namespace Fuzz
{
// Builds every render's variants of a parsed scheme document without GL programs:
// the option model then runs as it does in the engine.
void BuildVariantsWithoutPrograms(SchemeFile::Document& document);

// Makes the engine's own scheme file ("data/shaders/RenderSchemes.xml") the render
// catalogue that new RenderSchemes copy, its variants without programs, as the
// application's catalogue looks once read.
void InstallShippedSchemeCatalogue();
} // namespace Fuzz
