#pragma once
#include <string>
#include <vector>

namespace ProjectIO
{
class DBAccessor;
}

namespace MVD
{
// Stand-in: one numeric column of a table.
struct FloatColumn
{
    std::string name;
    std::vector<float> values;
};

// Stand-in: a named table of numeric columns. Stored tables are not read yet: a
// table looked up in a store is empty.
struct DataTable
{
    std::string name;
    std::vector<FloatColumn> columns;

    static DataTable Read(const ProjectIO::DBAccessor& /*store*/, const std::string& /*key*/)
    {
        return DataTable();
    }
};
} // namespace MVD
