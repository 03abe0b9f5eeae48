// A trace CSV file as an import reads it: a header, then name,frame,x,y,z lines. The manager
// knows a project of 100 frames and has no store: the reading is what is fuzzed.
#include "foundation/pointtracemanager/PointTraceManager.h"
#include "support/CsvImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ImportCsv<PointTraceManager>(data, size, "traces.csv");
    return 0;
}
