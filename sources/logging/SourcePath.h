#pragma once
#include "common/VeApi.h"

// A source location as users see it: relative to the source tree. The build maps the
// tree's absolute prefix away; a compiler cache hands the compiler paths relative to the
// build folder instead ("../../sources/..."), whose leading "../" and "./" steps are
// dropped here. Returns a pointer into `file`.
VE_API const char* SourcePathInTree(const char* file);
