#pragma once
#include "common/VeApi.h"
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace MVD
{
// The code of a column's kind, as tables and their stored form keep it.
enum ColumnType : int
{
    Float = 0,
    Int = 1,
    String = 2,
};

// One named column of a table: a cell per row key and the range of the values parsed so
// far. Columns are made shared as their concrete class and never deleted through this
// base, which is why its destructor is protected rather than virtual.
class VE_API Column
{
public:
    Column() = default;
    Column(const Column&) = default;
    Column& operator=(const Column&) = default;

    virtual std::string GetName() const { return m_name; }
    virtual void SetName(const std::string& name) { m_name = name; }
    virtual int GetType() const = 0;
    // The cell under the key as an int; std::out_of_range ("Value not found") for a key
    // the column does not hold.
    virtual int GetValue(const std::string& key) const = 0;
    // Parses the text and stores it under the key, replacing an earlier cell.
    virtual void AddValue(const std::string& key, const std::string& text) = 0;
    // AddValue under the decimal text of the row number, without making either string.
    virtual void AddRowValue(uint64_t row, std::string_view text) = 0;
    // Room for cells under the row numbers 0 to rows - 1, for a reader that knows them.
    virtual void Reserve(uint64_t rows) = 0;
    // The number of cells.
    virtual size_t GetSize() const = 0;
    // 0 while the column holds no cell.
    virtual float GetMax() const = 0;
    virtual float GetMin() const = 0;
    virtual const std::map<std::string, int>& GetCategories() const = 0;
    // Empties the cells and the range; the name stays.
    virtual void Clear() = 0;

protected:
    ~Column() = default;

    std::string m_name;
};
} // namespace MVD
