// The usage record ("metrics.json") as the usage reporter reads it at start-up: the
// input is the file's unscrambled text (scrambled here with the shipped key, as the
// reporter would find it), and a record that reads is written back with a run added.
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "usagereporter/detail/UsageReporterDetail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* const key = "Vq7Lm2Xe";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Qe::Scramble(bytes.data(), bytes.size(), key);
    std::string plain;
    Ve::Result<Json::Value> log = UsageLog::ParseFile(std::move(bytes), key, plain);
    if (log)
        UsageLog::MakeFile(log.Value(), UsageReporter::Session(), key);
    return 0;
}
