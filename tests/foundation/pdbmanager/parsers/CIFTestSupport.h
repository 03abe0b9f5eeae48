#pragma once
#include "foundation/pdbmanager/parsers/CIFTokenizer.h"

#include <algorithm>
#include <string>
#include <vector>

// Test access to what a table callback sees of the tokenizer.
class CIFTokenizerTestAccess
{
public:
    static const std::vector<std::string>& Columns(const CIFTokenizer& t)
    {
        return t.m_columnsAsWritten;
    }
    static bool ReadsFixedWidth(const CIFTokenizer& t) { return !t.m_fixedOffsets.empty(); }
    static bool Styled(const CIFTokenizer& t) { return t.m_styled; }
    static bool IsFixedWidthCategory(const CIFTokenizer& t, const std::string& name)
    {
        return t.m_fixedWidthCategories.count(name) != 0;
    }
};

namespace CIFTest
{
inline std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// Registers categories and keeps every value of their tables as
// "category<TAB>row<TAB>column<TAB>value", and which tables took the fixed-width path.
class ValueCollector : public CIFTokenizer
{
public:
    explicit ValueCollector(const std::vector<std::string>& categories, bool styling = false)
    {
        if (styling)
            RegisterStylingCategories();
        for (const std::string& category : categories)
            RegisterCategory(category, [this, category] { Collect(category); });
    }

    std::vector<std::string> lines;
    std::vector<std::string> order;
    std::vector<std::string> fixedWidthTables;

private:
    void Collect(const std::string& category)
    {
        order.push_back(category);
        const size_t columns = CIFTokenizerTestAccess::Columns(*this).size();
        std::vector<std::string> row(columns);
        std::vector<CIFColumnParser> parsers(columns);
        for (size_t c = 0; c < columns; ++c)
        {
            parsers[c].column = int32_t(c);
            parsers[c].wantsEnd = true;
            parsers[c].onRange = [&row, c](const char* b, const char* e) { row[c].assign(b, e); };
        }
        bool fixed = false;
        for (int r = 0; ParseRow(parsers); ++r)
        {
            fixed = fixed || CIFTokenizerTestAccess::ReadsFixedWidth(*this);
            for (size_t c = 0; c < columns; ++c)
                lines.push_back(category + "\t" + std::to_string(r) + "\t" + std::to_string(c) +
                                "\t" + Escape(row[c]));
        }
        if (fixed)
            fixedWidthTables.push_back(category);
    }
};
} // namespace CIFTest
