#include "foundation/pdbmanager/parsers/CIFTokenizer.h"

#include "foundation/pdbmanager/parsers/detail/CIFCharacters.h"

#include <charconv>
#include <climits>
#include <cstring>

using namespace CIFCharacters;

namespace
{
// The number at the start of a value, as far as it reads as one; 0 when none does.
float LeadingFloat(const char* text)
{
    const char* end = text;
    while ((*end >= '0' && *end <= '9') || *end == '.' || *end == '-' || *end == '+' ||
           *end == 'e' || *end == 'E')
        ++end;
    float value = 0.0f;
    if (std::from_chars(text, end, value).ec != std::errc())
        return 0.0f;
    return value;
}

bool IsWordSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

void CIFTokenizer::RegisterStylingCategories()
{
    RegisterCategory("audit_conform", [this] { OnAuditConform(); });
    RegisterCategory("audit_syntax", [this] { OnAuditSyntax(); });
}

void CIFTokenizer::AddFixedWidthCategory(const std::string& name)
{
    std::string lower(name);
    for (char& c : lower)
        c = Lower(c);
    m_fixedWidthCategories.insert(lower);
}

void CIFTokenizer::OnAuditConform()
{
    std::string name;
    float version = 0.0f;
    std::vector<CIFColumnParser> parsers(2);
    parsers[0].column = GetColumn("dict_name", false);
    parsers[0].wantsEnd = true;
    parsers[0].onRange = [&](const char* begin, const char* end) { name.assign(begin, end); };
    parsers[1].column = GetColumn("dict_version", false);
    parsers[1].onStart = [&](const char* begin) { version = LeadingFloat(begin); };
    ParseRow(parsers);
    if (name == "mmcif_pdbx.dic" && version > 4.0f)
    {
        m_styled = true;
        AddFixedWidthCategory("atom_site");
        AddFixedWidthCategory("atom_site_anisotrop");
    }
}

void CIFTokenizer::OnAuditSyntax()
{
    bool caseSensitive = false;
    std::vector<std::string> words;
    words.reserve(12);
    std::vector<CIFColumnParser> parsers(2);
    parsers[0].column = GetColumn("case_sensitive_flag", false);
    parsers[0].onStart = [&](const char* begin) { caseSensitive = *begin == 'Y' || *begin == 'y'; };
    parsers[1].column = GetColumn("fixed_width", false);
    parsers[1].wantsEnd = true;
    parsers[1].onRange = [&](const char* begin, const char* end)
    {
        const char* p = begin;
        while (p < end)
        {
            while (p < end && IsWordSeparator(*p))
                ++p;
            const char* wordStart = p;
            while (p < end && !IsWordSeparator(*p))
                ++p;
            if (p > wordStart)
                words.emplace_back(wordStart, p);
        }
    };
    ParseRow(parsers);
    m_styled = caseSensitive;
    m_fixedWidthCategories.clear();
    for (const std::string& word : words)
        AddFixedWidthCategory(word);
}

void CIFTokenizer::ComputeFixedOffsets()
{
    if (!m_styled || !m_values.empty() || !m_fixedWidthCategories.count(m_category) ||
        m_kind != CIFTokenKind::DataValue)
        return;
    const char* first = m_tokenStart;
    // A text field's value lives in the buffer: such a row is not one line.
    if (first < m_input || first >= m_end)
        return;
    const bool quoted = first > m_input && !IsBlank(first[-1]);
    const char* lineStart = quoted ? first - 1 : first;
    if (lineStart != m_input && !IsLineBreak(lineStart[-1]))
        return;

    const char* position = m_position;
    const int64_t line = m_line;
    const CIFTokenKind kind = m_kind;
    const char* tokenStart = m_tokenStart;
    const char* tokenEnd = m_tokenEnd;
    const char* tokenInput = m_tokenInput;

    std::vector<int32_t> offsets;
    offsets.reserve(m_columns.size() + 1);
    offsets.push_back(0);
    bool oneLine = true;
    for (size_t c = 1; c < m_columns.size() && oneLine; ++c)
    {
        NextToken();
        if (m_kind != CIFTokenKind::DataValue || m_tokenStart < m_input || m_tokenStart >= m_end ||
            m_line != line)
        {
            oneLine = false;
            break;
        }
        const char* start = m_tokenStart;
        if (start > m_input && !IsBlank(start[-1]))
            --start;
        offsets.push_back(int32_t(start - lineStart));
    }
    if (oneLine)
    {
        const char* e = m_tokenEnd;
        while (*e != 0 && !IsLineBreak(*e))
            ++e;
        if (*e == '\r' && e[1] == '\n')
            ++e;
        if (e - lineStart < INT32_MAX)
        {
            offsets.push_back(int32_t(e - lineStart));
            m_fixedOffsets = std::move(offsets);
        }
    }
    m_position = position;
    m_line = line;
    m_kind = kind;
    m_tokenStart = tokenStart;
    m_tokenEnd = tokenEnd;
    m_tokenInput = tokenInput;
}

void CIFTokenizer::FallBackToTokens(const char* lineStart)
{
    // The row does not fit the first row's columns: it and the rest of the table are read
    // token by token.
    m_fixedOffsets.clear();
    m_position = lineStart;
    m_kind = CIFTokenKind::DataValue;
    NextToken();
}

bool CIFTokenizer::ReadFixedRow(std::vector<CIFColumnParser>& parsers, size_t firstParser)
{
    const char* first = m_tokenStart;
    if (first < m_input || first >= m_end)
    {
        m_fixedOffsets.clear();
        return false;
    }
    const char* lineStart = first > m_input && !IsBlank(first[-1]) ? first - 1 : first;
    if (lineStart != m_input && !IsLineBreak(lineStart[-1]))
        Fail("PDBx/mmCIF styling lost");

    const size_t lastOffset = size_t(m_fixedOffsets.back());
    const char* lineEnd = lineStart + lastOffset;
    // The row must end where the first row ended, with no line break or end inside it.
    if (lastOffset > size_t(m_end - lineStart) || (lineEnd < m_end && !IsLineBreak(*lineEnd)) ||
        std::memchr(lineStart, '\n', lastOffset) ||
        (lastOffset > 1 && std::memchr(lineStart, '\r', lastOffset - 1)))
    {
        FallBackToTokens(lineStart);
        return false;
    }
    // Every wanted value must start at its column, after a blank; a quoted one must close
    // before the next column.
    for (size_t i = firstParser; i < parsers.size(); ++i)
    {
        const size_t column = size_t(parsers[i].column);
        if (column + 1 >= m_fixedOffsets.size())
        {
            FallBackToTokens(lineStart);
            return false;
        }
        const char* start = lineStart + m_fixedOffsets[column];
        const char* next = lineStart + m_fixedOffsets[column + 1];
        bool fits = start < next && !IsBlank(*start) && (column == 0 || IsBlank(start[-1]));
        if (fits && (*start == '\'' || *start == '"'))
        {
            const char* close = next - 1;
            while (close > start && *close != *start)
                --close;
            fits = close > start;
        }
        if (!fits)
        {
            FallBackToTokens(lineStart);
            return false;
        }
    }
    for (size_t i = firstParser; i < parsers.size(); ++i)
    {
        CIFColumnParser& parser = parsers[i];
        const size_t column = size_t(parser.column);
        const char* start = lineStart + m_fixedOffsets[column];
        const char* next = lineStart + m_fixedOffsets[column + 1];
        if (*start == '\'' || *start == '"')
        {
            const char* close = next - 1;
            while (*close != *start)
                --close;
            if (parser.wantsEnd)
                parser.onRange(start + 1, close);
            else
                parser.onStart(start + 1);
            continue;
        }
        if (parser.wantsEnd)
        {
            const char* end = next;
            while (end > start && IsBlank(end[-1]))
                --end;
            parser.onRange(start, end);
        }
        else
        {
            parser.onStart(start);
        }
    }
    if (lineEnd < m_end)
    {
        m_position = lineEnd + 1;
        ++m_line;
    }
    else
    {
        m_position = m_end;
    }
    NextToken();
    return true;
}
