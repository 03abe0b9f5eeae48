#pragma once
#include "foundation/multivariatedata/DataTable.h"

#include <string>

namespace ProjectIO
{
class DBAccessor;
}

namespace MVD
{
// Stand-in: reads the tables stored in a project's metadata store. Stored tables are not
// read yet: every name gives the empty table.
class Loader
{
public:
    explicit Loader(const ProjectIO::DBAccessor& /*store*/) {}
    DataTable LoadDataTable(const std::string& /*name*/) const { return DataTable(); }
};
} // namespace MVD
