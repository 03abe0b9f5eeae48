// A label-text CSV file as the project import reads it: texts separated by commas and line
// breaks, each stored once in a store kept in memory's file system for the whole run and
// emptied after each input.
#include "foundation/labelmanager/LabelManager.h"
#include "support/FuzzSupport.h"

namespace
{
ProjectIO::DBAccessor& Store()
{
    static const Fuzz::TempFolder folder("labelcsv");
    static ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(folder.Path() / "meta", true);
    return db;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "labels.csv");
    ProjectIO::DBAccessor& db = Store();
    LabelManager::ImportLabelsCSV(db, file.Path());
    LabelManager labels;
    labels.InjectDB(db);
    db.DeletePrefix("labels::");
    return 0;
}
