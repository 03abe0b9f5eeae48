// An onion tracking CSV file as an import reads it: lines split at runs of line breaks,
// six fields split at runs of commas, header lines skipped. The manager knows a project of
// 100 frames and has no store: the reading is what is fuzzed.
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "support/CsvImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ImportCsv<OnionTrackingManager>(data, size, "onion.csv");
    return 0;
}
