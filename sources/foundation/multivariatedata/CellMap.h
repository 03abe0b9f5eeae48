#pragma once
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace MVD
{
// The cells of a column: a value per row key, visited in byte-wise key order ("10"
// before "2"). Keys that are row numbers written in decimal (the keys of imported and
// stored tables) are held in a plain array indexed by the number, any other key in an
// ordered map, so that a column of a million rows costs a few bytes per cell.
//
//   MVD::CellMap<float> cells;
//   cells.Set("2", 1.5f);
//   cells.Set("10", 3.0f);
//   cells.ForEach([](std::string_view key, float value) { ... }); // "10", then "2"
template <typename T> class CellMap
{
public:
    // Inserts or replaces the cell under the key.
    void Set(std::string_view key, const T& value)
    {
        uint64_t row = 0;
        if (RowNumber(key, row) && Reach(row))
            SetRow(row, value);
        else
            m_other.insert_or_assign(std::string(key), value);
    }

    // Set under the decimal text of the row number.
    void SetRow(uint64_t row, const T& value)
    {
        if (!Reach(row))
        {
            Set(std::to_string(row), value);
            return;
        }
        if (row >= m_dense.size())
            Grow(row + 1);
        if (!m_present[row])
        {
            m_present[row] = 1;
            ++m_denseCount;
        }
        m_dense[row] = value;
    }

    // The cell under the key, null when there is none.
    const T* Find(std::string_view key) const
    {
        uint64_t row = 0;
        if (RowNumber(key, row) && row < m_dense.size())
            return m_present[row] ? &m_dense[row] : nullptr;
        const auto it = m_other.find(key);
        return it == m_other.end() ? nullptr : &it->second;
    }

    // The cell under the key; std::out_of_range ("Value not found") when there is none.
    const T& at(std::string_view key) const
    {
        if (const T* value = Find(key))
            return *value;
        throw std::out_of_range("Value not found");
    }

    // Room for the rows 0 to rows - 1 without growing again.
    void Reserve(uint64_t rows)
    {
        if (rows > m_dense.size() && rows <= (uint64_t(1) << 31))
            Resize(rows);
    }

    size_t size() const { return m_denseCount + m_other.size(); }
    bool empty() const { return size() == 0; }

    void Clear()
    {
        m_dense.clear();
        m_present.clear();
        m_denseCount = 0;
        m_other.clear();
    }

    // visit(std::string_view key, const T& value) for every cell in byte-wise key order.
    template <typename Visit> void ForEach(Visit&& visit) const
    {
        auto other = m_other.begin();
        char text[24];
        const auto emitDense = [&](uint64_t row, size_t length)
        {
            const std::string_view key(text, length);
            for (; other != m_other.end() && std::string_view(other->first) < key; ++other)
                visit(std::string_view(other->first), other->second);
            visit(key, m_dense[row]);
        };
        // Decimal texts in byte-wise order are a depth-first walk of the digit tree:
        // 1, 10, 100, 101, ..., 11, ... ; "0" has no children (no leading zeros). Rows
        // are below 2^31, so the walk is at most ten digits deep.
        const uint64_t size = m_dense.size();
        if (size > 0 && m_present[0])
        {
            text[0] = '0';
            emitDense(0, 1);
        }
        for (uint64_t first = 1; first < 10 && first < size; ++first)
        {
            uint64_t rows[12];
            int next[12];
            int depth = 0;
            rows[0] = first;
            next[0] = 0;
            text[0] = char('0' + first);
            if (m_present[first])
                emitDense(first, 1);
            while (depth >= 0)
            {
                if (next[depth] >= 10)
                {
                    --depth;
                    continue;
                }
                const int digit = next[depth]++;
                const uint64_t child = rows[depth] * 10 + uint64_t(digit);
                if (child >= size)
                {
                    // The later digits give larger rows still.
                    next[depth] = 10;
                    continue;
                }
                ++depth;
                rows[depth] = child;
                next[depth] = 0;
                text[depth] = char('0' + digit);
                if (m_present[child])
                    emitDense(child, size_t(depth) + 1);
            }
        }
        for (; other != m_other.end(); ++other)
            visit(std::string_view(other->first), other->second);
    }

    // Every key is a row number below size(): the cells are the rows 0 to size() - 1.
    bool HoldsRowsOnly() const
    {
        if (!m_other.empty() || m_denseCount > m_dense.size())
            return false;
        for (size_t row = 0; row < m_denseCount; ++row)
            if (!m_present[row])
                return false;
        return true;
    }

    // visit(const T& value) for the rows 0 to size() - 1 in numeric order; only for a map
    // that HoldsRowsOnly.
    template <typename Visit> void ForEachRow(Visit&& visit) const
    {
        for (size_t row = 0; row < m_denseCount; ++row)
            visit(m_dense[row]);
    }

private:
    // A row number written in decimal without leading zeros.
    static bool RowNumber(std::string_view key, uint64_t& row)
    {
        if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0'))
            return false;
        const auto read = std::from_chars(key.data(), key.data() + key.size(), row);
        return read.ec == std::errc() && read.ptr == key.data() + key.size();
    }

    // Rows up to twice the array (and a first stretch) go to the array; a lone key far
    // beyond it goes to the map instead of claiming memory for the rows between.
    bool Reach(uint64_t row) const
    {
        return row < m_dense.size() || row <= 2 * m_dense.size() + 4096;
    }

    void Grow(uint64_t rows)
    {
        // The array takes whole steps, so that the map is walked a few times only.
        Resize(std::max<uint64_t>({rows, m_dense.size() * 2, 64}));
    }

    void Resize(uint64_t rows)
    {
        m_dense.resize(rows);
        m_present.resize(rows, 0);
        // Keys of the map that the array now covers move into it, so that each key has
        // one place.
        for (auto it = m_other.begin(); it != m_other.end();)
        {
            uint64_t row = 0;
            if (RowNumber(it->first, row) && row < rows)
            {
                m_present[row] = 1;
                ++m_denseCount;
                m_dense[row] = std::move(it->second);
                it = m_other.erase(it);
            }
            else
                ++it;
        }
    }

    std::vector<T> m_dense;
    std::vector<uint8_t> m_present;
    size_t m_denseCount = 0;
    std::map<std::string, T, std::less<>> m_other;
};
} // namespace MVD
