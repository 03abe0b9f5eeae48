#pragma once
#include "common/VeApi.h"
#include "foundation/multivariatedata/Column.h"

#include <memory>
#include <string>
#include <vector>

namespace MVD
{
// A named table of columns whose cells are addressed by row keys. Copies share the
// column objects: a row added through one copy shows in all of them.
//
//   MVD::DataTable table("Mask Statistics", {std::make_shared<MVD::FloatColumn>("Mask ID")});
//   table.AddRow("7", {"7"});
class VE_API DataTable
{
public:
    DataTable() = default;
    DataTable(const std::string& name, const std::vector<std::shared_ptr<Column>>& columns);

    // Value i goes to column i under the key; columns beyond the values get no cell. Sets
    // the refresh flag, by which a view learns that it must rebuild its points.
    void AddRow(const std::string& key, const std::vector<std::string>& values);

    const std::vector<std::shared_ptr<Column>>& GetColumns() const { return m_columns; }
    // The ColumnType code of each column, in column order.
    const std::vector<int>& GetTypes() const { return m_types; }
    const std::string& GetName() const { return m_name; }
    bool GetRefreshNeeded() const { return m_refreshNeeded; }
    void SetRefreshNeeded(bool needed) { m_refreshNeeded = needed; }

private:
    std::vector<std::shared_ptr<Column>> m_columns;
    std::vector<int> m_types;
    std::string m_name;
    bool m_refreshNeeded = false;
};
} // namespace MVD
