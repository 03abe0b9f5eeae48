#pragma once
#include "common/VeApi.h"

#include <string>

class ToolchainHost;
class VoxelProject;

// The text of a dictated label without the characters a label text may not hold: backslash,
// slash, colon, asterisk, double quote, less-than, greater-than, vertical bar and full stop.
VE_API std::string FilterLabelText(const std::string& text);

// Opens the voice prompt for a new label text of the current project ("Dictate new label:",
// "Cancel" and "Save", 2 seconds of recording). Its accept stores the filtered text as a
// label text of the project that was current when the prompt opened and makes it the current
// label; when that project is no longer current by then, the text is dropped with a warning.
VE_API void DictateNewLabel(ToolchainHost* host);
