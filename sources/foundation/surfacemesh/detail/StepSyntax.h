#pragma once
#include <string>
#include <string_view>

namespace MeshImport
{
// Why OpenCASCADE's STEP file reader would meet a syntax error in the exchange text, with the
// record and line it lies in; empty when it reads the text without one. The text is cut into
// tokens as that reader's scanner cuts it (which ends a string only at a quote followed by a
// comma or a closing parenthesis) and checked against its grammar, as the reader's recovery
// from an error left records without entities that it crashed adding to the model.
std::string StepSyntaxFault(std::string_view text);
} // namespace MeshImport
