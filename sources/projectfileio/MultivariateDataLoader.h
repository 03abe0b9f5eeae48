#pragma once
#include "common/VeApi.h"
#include "foundation/multivariatedata/DataTable.h"
#include "projectfileio/DBAccessor.h"

#include <string>

namespace MVD
{
// Multivariate data sets in a project's metadata store, under the keys of the
// accessor's current experiment: the table under "multivariateData::" + its name (the
// stored form of TableSerialisation.h) and the row count of the last import under
// "mvdCount" (raw little-endian int32).
//
//   MVD::Loader loader(project.GetDBAccessor());
//   if (loader.IngestFromCSV("cells.csv", true)) { auto table = loader.LoadDataTable("cells"); }
class VE_API Loader
{
public:
    explicit Loader(const ProjectIO::DBAccessor& store) : m_store(store) {}

    // Reads the CSV file (CSVReader.h) into a table named after the file's stem and
    // stores it together with its row count, both in one write. False, with the reason
    // logged, when the file cannot be read, holds no table, or the store refuses the
    // write; a first data row of fewer than three fields is also shown as a message.
    bool IngestFromCSV(const std::string& path, bool hasHeader);

    // The table stored under the name; an empty table (no columns, no name) when none is
    // stored or the stored bytes are damaged (then logged).
    DataTable LoadDataTable(const std::string& name) const;

    // The stem of the file name (the last element without its last extension), UTF-8.
    static std::string DataSetName(const std::string& path);

private:
    ProjectIO::DBAccessor m_store;
};
} // namespace MVD
