#pragma once
#include "common/VeApi.h"

// A source location as users see it: relative to the source tree. The build maps the
// tree's absolute prefix away; a compiler cache hands the compiler paths relative to the
// build folder instead ("../../sources/..."), and sources compiled in batches are named
// through the batch's folder ("build/x/batches/../../../sources/..."). Relative paths are
// shown with their "." and "name/.." steps taken out and leading "../" dropped. Returns a
// pointer into `file`.
VE_API const char* SourcePathInTree(const char* file);
