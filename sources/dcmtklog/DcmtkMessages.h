#pragma once
#include "common/VeApi.h"

// What DCMTK's loggers say (the PACS client's association steps, the DICOM codecs' warnings)
// goes to the engine's log, each line with "DCMTK: " before it, instead of standard error:
// its information as information, its warnings and errors as warnings (the engine reports
// its own failures; the library's lines say what led to them). Called before a module's
// first DCMTK call, any number of times, from any thread.
VE_API void RouteDcmtkMessages();
