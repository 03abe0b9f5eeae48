#include "foundation/multivariatedata/DataTable.h"

namespace MVD
{
DataTable::DataTable(const std::string& name, const std::vector<std::shared_ptr<Column>>& columns)
    : m_columns(columns), m_name(name)
{
    m_types.reserve(m_columns.size());
    for (const std::shared_ptr<Column>& column : m_columns)
        m_types.push_back(column->GetType());
}

void DataTable::AddRow(const std::string& key, const std::vector<std::string>& values)
{
    for (size_t i = 0; i < values.size() && i < m_columns.size(); ++i)
        m_columns[i]->AddValue(key, values[i]);
    m_refreshNeeded = true;
}
} // namespace MVD
