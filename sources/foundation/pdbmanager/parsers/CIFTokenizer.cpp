#include "foundation/pdbmanager/parsers/CIFTokenizer.h"

#include "foundation/pdbmanager/parsers/detail/CIFCharacters.h"
#include "platform/MappedTextFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace CIFCharacters;

namespace
{
std::string ToLower(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

bool EqualsNoCase(const char* text, size_t length, const char* keyword)
{
    const size_t n = std::strlen(keyword);
    if (length != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(text[i]) != keyword[i])
            return false;
    return true;
}

bool StartsNoCase(const char* text, size_t length, const char* keyword)
{
    const size_t n = std::strlen(keyword);
    if (length < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(text[i]) != keyword[i])
            return false;
    return true;
}

// Past one line break (CR LF counts once); p must point at LF or CR.
const char* PastLineBreak(const char* p)
{
    if (*p == '\r' && p[1] == '\n')
        return p + 2;
    return p + 1;
}
} // namespace

const char* CIFTokenKindName(CIFTokenKind kind)
{
    switch (kind)
    {
    case CIFTokenKind::StartOfInput:
        return "Start of intput";
    case CIFTokenKind::DataBlock:
        return "data_ block";
    case CIFTokenKind::GlobalKeyword:
        return "global_ keyword";
    case CIFTokenKind::LoopKeyword:
        return "loop_ keyword";
    case CIFTokenKind::SaveFrame:
        return "save_ frame";
    case CIFTokenKind::StopKeyword:
        return "stop_ keyword";
    case CIFTokenKind::DataName:
        return "data name";
    case CIFTokenKind::DataValue:
        return "data value";
    case CIFTokenKind::LeftBracket:
        return "unquoted left square bracket";
    case CIFTokenKind::RightBracket:
        return "unquoted right square brecket";
    case CIFTokenKind::EndOfInput:
        return "End of input";
    }
    return "";
}

CIFTokenizer::CIFTokenizer()
{
    static const char empty = 0;
    m_input = &empty;
    Reset();
}

CIFTokenizer::~CIFTokenizer() = default;

void CIFTokenizer::OnDataBlock(const std::string&) {}
void CIFTokenizer::OnSaveFrame(const std::string&)
{
    Fail("unexpected save_ keyword");
}
void CIFTokenizer::OnGlobalBlock()
{
    Fail("unexpected global_ keyword");
}
void CIFTokenizer::OnReset() {}
void CIFTokenizer::OnParseFinished() {}

void CIFTokenizer::Fail(const std::string& message) const
{
    FailAt(message, m_line);
}

void CIFTokenizer::FailAt(const std::string& message, int64_t line) const
{
    throw std::runtime_error(message + " near line " + std::to_string(line));
}

void CIFTokenizer::Reset()
{
    m_parsing = false;
    m_styled = false;
    m_fixedWidthCategories.clear();
    m_blockName.clear();
    m_category.clear();
    m_categoryAsWritten.clear();
    m_columns.clear();
    m_columnsAsWritten.clear();
    m_values.clear();
    m_fixedOffsets.clear();
    m_seenCategories.clear();
    m_deferredTables.clear();
    m_firstRowPending = false;
    m_kind = CIFTokenKind::StartOfInput;
    m_tokenStart = m_tokenEnd = m_tokenInput = m_input;
    m_line = 1;
    m_position = m_input;
    m_keepValues = false;
    OnReset();
}

void CIFTokenizer::RegisterCategory(const std::string& name, std::function<void()> callback,
                                    const std::vector<std::string>& dependencies)
{
    const std::string lower = ToLower(name);
    std::vector<std::string> lowerDependencies;
    for (const std::string& dependency : dependencies)
    {
        const std::string lowerDependency = ToLower(dependency);
        if (!m_categories.count(lowerDependency))
            throw std::logic_error("Reference to unregistered dependency '" + dependency +
                                   "' in category '" + name + "'");
        lowerDependencies.push_back(lowerDependency);
    }
    if (!callback)
        throw std::runtime_error("missing category callback");
    if (m_categories.count(lower))
        return;
    m_categoryOrder.push_back(lower);
    m_categories.emplace(lower,
                         CIFCategoryEntry{name, std::move(callback), std::move(lowerDependencies)});
}

void CIFTokenizer::ParseFile(const std::string& path)
{
    Platform::MappedTextFile file;
    Platform::MappedTextFile::Step step = Platform::MappedTextFile::Opening;
    const Ve::Status opened = file.Open(path, &step);
    if (!opened)
    {
        static const char* const texts[] = {"opening file for reading", "getting file size",
                                            "creating file mapping"};
        throw std::runtime_error(std::string(texts[step]) + ": " + opened.Reason());
    }
    // The input ends at the zero that follows the mapping. A zero byte inside the file is
    // damage: read as the end, it would cut the structure short without a word.
    const char* data = file.Data();
    if (const void* zero = std::memchr(data, 0, file.Size()))
    {
        const char* at = static_cast<const char*>(zero);
        const int64_t line = 1 + std::count(data, at, '\n');
        throw std::runtime_error("The file holds a zero byte at offset " +
                                 std::to_string(at - data) + " near line " + std::to_string(line));
    }
    ParseInput(data, data + file.Size());
}

void CIFTokenizer::ParseBuffer(const char* text)
{
    ParseInput(text, text + std::strlen(text));
}

void CIFTokenizer::ParseInput(const char* text, const char* end)
{
    if (m_parsing)
        Fail("Already parsing");
    m_input = text;
    m_end = end;
    Reset();
    m_parsing = true;
    try
    {
        if (std::strncmp(m_input, "#\\#CIF_", 7) == 0)
        {
            while (!IsLineBreak(*m_position) && *m_position != 0)
                ++m_position;
        }
        ParseTables(false);
    }
    catch (...)
    {
        m_parsing = false;
        throw;
    }
    m_parsing = false;
    OnParseFinished();
}

bool CIFTokenizer::IsKeyword() const
{
    return m_kind >= CIFTokenKind::DataBlock && m_kind <= CIFTokenKind::StopKeyword;
}

void CIFTokenizer::NextToken()
{
    if (m_kind == CIFTokenKind::EndOfInput)
        return;
    const char* p = m_position;
    for (;;)
    {
        while (IsBlank(*p))
        {
            if (*p == '\n')
                ++m_line;
            else if (*p == '\r')
            {
                ++m_line;
                if (p[1] == '\n')
                    ++p;
            }
            ++p;
        }
        if (*p != '#')
            break;
        while (*p != 0 && !IsLineBreak(*p))
            ++p;
    }
    m_tokenInput = p;
    const char c = *p;
    if (c == 0)
    {
        m_kind = CIFTokenKind::EndOfInput;
        m_tokenStart = m_tokenEnd = p;
        m_position = p;
        return;
    }
    if (c == '"' || c == '\'')
    {
        const char* s = p + 1;
        for (;; ++s)
        {
            const char d = *s;
            if (d == 0 || IsLineBreak(d))
            {
                m_position = s;
                Fail("unterminated string");
            }
            if (d == c && IsBlank(s[1]))
                break;
        }
        m_kind = CIFTokenKind::DataValue;
        m_tokenStart = p + 1;
        m_tokenEnd = s;
        m_position = s + 1;
        return;
    }
    if (c == ';' && (p == m_input || IsLineBreak(p[-1])))
    {
        ReadTextField(p);
        return;
    }
    const char* e = p + 1;
    while (IsValueChar(*e))
        ++e;
    const size_t length = size_t(e - p);
    m_position = e;
    switch (c)
    {
    case '_':
        m_kind = CIFTokenKind::DataName;
        m_buffer.assign(p + 1, e);
        m_tokenStart = m_buffer.data();
        m_tokenEnd = m_buffer.data() + m_buffer.size();
        return;
    case '[':
    case ']':
        m_kind = c == '[' ? CIFTokenKind::LeftBracket : CIFTokenKind::RightBracket;
        m_tokenStart = p;
        m_tokenEnd = p + 1;
        m_position = p + 1;
        return;
    case 'd':
    case 'D':
        if (length >= 5 && StartsNoCase(p, length, "data_"))
        {
            m_kind = CIFTokenKind::DataBlock;
            m_tokenStart = p + 5;
            m_tokenEnd = e;
            return;
        }
        break;
    case 'g':
    case 'G':
        if (EqualsNoCase(p, length, "global_"))
        {
            m_kind = CIFTokenKind::GlobalKeyword;
            m_tokenStart = p;
            m_tokenEnd = e;
            return;
        }
        break;
    case 'l':
    case 'L':
        if (EqualsNoCase(p, length, "loop_"))
        {
            m_kind = CIFTokenKind::LoopKeyword;
            m_tokenStart = p;
            m_tokenEnd = e;
            return;
        }
        break;
    case 's':
    case 'S':
        if (length >= 5 && StartsNoCase(p, length, "save_"))
        {
            m_kind = CIFTokenKind::SaveFrame;
            m_tokenStart = p + 5;
            m_tokenEnd = e;
            return;
        }
        if (EqualsNoCase(p, length, "stop_"))
        {
            m_kind = CIFTokenKind::StopKeyword;
            m_tokenStart = p;
            m_tokenEnd = e;
            return;
        }
        break;
    default:
        break;
    }
    m_kind = CIFTokenKind::DataValue;
    m_tokenStart = p;
    m_tokenEnd = e;
}

void CIFTokenizer::ReadTextField(const char* start)
{
    const int64_t startLine = m_line;
    if (m_blockName.empty())
        FailAt("string outside of data block", startLine);
    if (m_keepValues)
        m_buffer.clear();
    const char* s = start + 1;
    for (;;)
    {
        const char* e = s;
        while (*e != 0 && !IsLineBreak(*e))
            ++e;
        if (*e == 0)
        {
            m_kind = CIFTokenKind::EndOfInput;
            m_position = e;
            m_tokenStart = m_tokenEnd = e;
            FailAt("incomplete multiline data value", startLine);
        }
        if (m_keepValues)
            m_buffer.append(s, e);
        const char* after = PastLineBreak(e);
        ++m_line;
        if (*after == ';')
        {
            m_position = after + 1;
            break;
        }
        if (m_keepValues)
            m_buffer.push_back('\n');
        s = after;
    }
    m_kind = CIFTokenKind::DataValue;
    m_tokenStart = m_buffer.data();
    m_tokenEnd = m_keepValues ? m_buffer.data() + m_buffer.size() : m_buffer.data();
}

void CIFTokenizer::ParseTables(bool oneTable)
{
    NextToken();
    while (m_kind != CIFTokenKind::EndOfInput)
    {
        switch (m_kind)
        {
        case CIFTokenKind::DataBlock:
            if (!m_deferredTables.empty())
                DeliverDeferredTables();
            m_seenCategories.clear();
            m_blockName = TokenText();
            OnDataBlock(m_blockName);
            if (m_styled)
                SkipToLineStart(true);
            else
                NextToken();
            break;
        case CIFTokenKind::GlobalKeyword:
            if (!m_deferredTables.empty())
                DeliverDeferredTables();
            OnGlobalBlock();
            NextToken();
            break;
        case CIFTokenKind::SaveFrame:
            if (!m_deferredTables.empty())
                DeliverDeferredTables();
            OnSaveFrame(TokenText());
            NextToken();
            break;
        case CIFTokenKind::LoopKeyword:
            ParseLoop(oneTable);
            if (oneTable)
                return;
            break;
        case CIFTokenKind::DataName:
            ParseItems(oneTable);
            if (oneTable)
                return;
            break;
        case CIFTokenKind::StopKeyword:
            Fail("unexpected stop_ keyword");
        case CIFTokenKind::DataValue:
            Fail("unexpected data value");
        case CIFTokenKind::LeftBracket:
            Fail("left square bracket is illegal outside of quotes in CIF 1.1");
        case CIFTokenKind::RightBracket:
            Fail("right square bracket is illegal outside of quotes in CIF 1.1");
        default:
            NextToken();
            break;
        }
    }
    if (!m_deferredTables.empty())
        DeliverDeferredTables();
}

void CIFTokenizer::FindCategory(const std::string& tag, bool inLoopHeader,
                                const CIFCategoryEntry*& entry)
{
    entry = nullptr;
    const size_t dot = tag.find('.');
    if (dot != std::string::npos)
    {
        m_categoryAsWritten = tag.substr(0, dot);
        m_category = ToLower(m_categoryAsWritten);
        const auto found = m_categories.find(m_category);
        if (found != m_categories.end())
            entry = &found->second;
        return;
    }
    const std::string lower = ToLower(tag);
    size_t cut = lower.size();
    while ((cut = lower.rfind('_', cut == 0 ? 0 : cut - 1)) != std::string::npos && cut > 0)
    {
        const auto found = m_categories.find(lower.substr(0, cut));
        if (found != m_categories.end())
        {
            m_category = lower.substr(0, cut);
            m_categoryAsWritten = tag.substr(0, cut);
            if (!(inLoopHeader && m_seenCategories.count(m_category)))
                entry = &found->second;
            return;
        }
    }
    const size_t first = lower.find('_');
    m_category = lower.substr(0, first);
    m_categoryAsWritten = tag.substr(0, first);
}

void CIFTokenizer::AddItem(const std::string& tag)
{
    const size_t skip = std::min(tag.size(), m_categoryAsWritten.size() + 1);
    std::string item = tag.substr(skip);
    m_columns.push_back(ToLower(item));
    m_columnsAsWritten.push_back(std::move(item));
}

bool CIFTokenizer::DependenciesMissing(const CIFCategoryEntry& entry) const
{
    for (const std::string& dependency : entry.dependencies)
        if (!m_seenCategories.count(dependency))
            return true;
    return false;
}

void CIFTokenizer::DeliverTable(const CIFCategoryEntry& entry)
{
    m_seenCategories.insert(m_category);
    m_firstRowPending = true;
    entry.callback();
    m_firstRowPending = false;
    m_columns.clear();
    m_columnsAsWritten.clear();
    m_values.clear();
    m_keepValues = false;
}

void CIFTokenizer::ParseLoop(bool oneTable)
{
    const char* loopStart = m_tokenInput;
    const int64_t loopLine = m_line;
    NextToken();
    if (m_kind != CIFTokenKind::DataName)
        Fail(std::string("expected data name after loop_, not ") + CIFTokenKindName(m_kind));
    const std::string tag = TokenText();
    m_tagHasDot = tag.find('.') != std::string::npos;
    const CIFCategoryEntry* entry = nullptr;
    FindCategory(tag, true, entry);
    m_keepValues = entry != nullptr;
    if (m_keepValues && !oneTable && DependenciesMissing(*entry))
    {
        m_keepValues = false;
        m_deferredTables.emplace(m_category, CIFDeferredTable{loopStart, loopLine});
    }
    if (m_keepValues)
        AddItem(tag);
    NextToken();
    while (m_kind == CIFTokenKind::DataName)
    {
        const size_t n = m_categoryAsWritten.size();
        const size_t length = size_t(m_tokenEnd - m_tokenStart);
        if (length <= n || std::memcmp(m_tokenStart, m_categoryAsWritten.data(), n) != 0 ||
            m_tokenStart[n] != (m_tagHasDot ? '.' : '_'))
            Fail("loop_ may only be for one category");
        if (m_keepValues)
            AddItem(TokenText());
        NextToken();
    }
    if (m_keepValues)
        DeliverTable(*entry);
    m_category.clear();
    if (oneTable)
        return;
    if (m_styled)
    {
        if (!IsKeyword())
        {
            const bool more = m_seenCategories.size() < m_categories.size();
            if (!(more && m_kind == CIFTokenKind::DataName))
                SkipToLineStart(more);
        }
    }
    else
    {
        while (m_kind == CIFTokenKind::DataValue)
            NextToken();
    }
}

void CIFTokenizer::ParseItems(bool oneTable)
{
    m_values.reserve(60);
    m_category.clear();
    std::string tag = TokenText();
    m_tagHasDot = tag.find('.') != std::string::npos;
    const CIFCategoryEntry* entry = nullptr;
    for (;;)
    {
        const char* nameStart = m_tokenInput;
        std::string tagCategory;
        std::string tagCategoryAsWritten;
        const CIFCategoryEntry* tagEntry = nullptr;
        const std::string lowerTag = ToLower(tag);
        const bool sameAsCurrent = tag.find('.') == std::string::npos && !m_category.empty() &&
                                   lowerTag.size() > m_category.size() &&
                                   lowerTag.compare(0, m_category.size(), m_category) == 0 &&
                                   lowerTag[m_category.size()] == '_';
        if (sameAsCurrent)
        {
            tagCategory = m_category;
        }
        else
        {
            const std::string saved = m_category;
            const std::string savedAsWritten = m_categoryAsWritten;
            FindCategory(tag, false, tagEntry);
            tagCategory = m_category;
            tagCategoryAsWritten = m_categoryAsWritten;
            m_category = saved;
            m_categoryAsWritten = savedAsWritten;
        }
        if (m_category.empty() || tagCategory != m_category)
        {
            if (m_keepValues && entry)
                DeliverTable(*entry);
            if (oneTable && !m_category.empty())
            {
                m_category.clear();
                return;
            }
            m_category = tagCategory;
            m_categoryAsWritten = tagCategoryAsWritten;
            entry = tagEntry;
            m_keepValues = entry != nullptr;
            if (m_keepValues && !oneTable && DependenciesMissing(*entry))
            {
                m_keepValues = false;
                m_deferredTables.emplace(m_category, CIFDeferredTable{nameStart, m_line});
            }
        }
        if (m_keepValues)
            AddItem(tag);
        NextToken();
        if (m_kind != CIFTokenKind::DataValue)
            Fail(std::string("expected data value after data name, not ") +
                 CIFTokenKindName(m_kind));
        if (m_keepValues)
            m_values.push_back(TokenText());
        NextToken();
        if (m_kind == CIFTokenKind::DataName)
        {
            tag = TokenText();
            continue;
        }
        break;
    }
    if (m_keepValues && entry)
        DeliverTable(*entry);
    m_category.clear();
    if (oneTable)
        return;
    if (m_seenCategories.size() == m_categories.size() && !IsKeyword())
        SkipToLineStart(false);
}

void CIFTokenizer::DeliverDeferredTables()
{
    const char* position = m_position;
    const CIFTokenKind kind = m_kind;
    const char* tokenStart = m_tokenStart;
    const char* tokenEnd = m_tokenEnd;
    const char* tokenInput = m_tokenInput;
    const bool tokenInBuffer =
        m_tokenStart >= m_buffer.data() && m_tokenStart <= m_buffer.data() + m_buffer.size();
    const std::string buffer = m_buffer;
    const int64_t line = m_line;
    std::unordered_map<std::string, CIFDeferredTable> deferred;
    deferred.swap(m_deferredTables);
    for (const std::string& name : m_categoryOrder)
    {
        if (m_seenCategories.count(name))
            continue;
        const auto found = deferred.find(name);
        if (found == deferred.end())
            continue;
        m_position = found->second.position;
        m_line = found->second.line;
        m_kind = CIFTokenKind::StartOfInput;
        ParseTables(true);
    }
    m_position = position;
    m_kind = kind;
    m_buffer = buffer;
    m_tokenInput = tokenInput;
    if (tokenInBuffer)
    {
        m_tokenStart = m_buffer.data() + (tokenStart - buffer.data());
        m_tokenEnd = m_buffer.data() + (tokenEnd - buffer.data());
    }
    else
    {
        m_tokenStart = tokenStart;
        m_tokenEnd = tokenEnd;
    }
    m_line = line;
}

void CIFTokenizer::SkipToLineStart(bool wantDataNames)
{
    const char* p = m_position;
    for (;;)
    {
        while (*p != 0 && !IsLineBreak(*p))
            ++p;
        if (*p == 0)
            break;
        p = PastLineBreak(p);
        ++m_line;
        const char c = *p;
        if (c == 0)
            break;
        if (c == ';')
        {
            const int64_t fieldLine = m_line;
            for (;;)
            {
                while (*p != 0 && !IsLineBreak(*p))
                    ++p;
                if (*p == 0)
                {
                    m_kind = CIFTokenKind::EndOfInput;
                    m_position = p;
                    m_tokenStart = m_tokenEnd = m_tokenInput = p;
                    FailAt("incomplete multiline data value", fieldLine);
                }
                p = PastLineBreak(p);
                ++m_line;
                if (p[0] == ';' && (p[1] == 0 || IsLineBreak(p[1])))
                {
                    ++p;
                    break;
                }
            }
            continue;
        }
        const char* e = p;
        while (IsValueChar(*e))
            ++e;
        const size_t length = size_t(e - p);
        m_tokenInput = p;
        if (c == '_' && wantDataNames)
        {
            m_kind = CIFTokenKind::DataName;
            m_buffer.assign(p + 1, e);
            m_tokenStart = m_buffer.data();
            m_tokenEnd = m_buffer.data() + m_buffer.size();
            m_position = e;
            return;
        }
        if (std::strncmp(p, "data_", 5) == 0)
        {
            m_kind = CIFTokenKind::DataBlock;
            m_tokenStart = p + 5;
            m_tokenEnd = e;
            m_position = e;
            return;
        }
        if (std::strncmp(p, "global_", 7) == 0)
        {
            m_kind = CIFTokenKind::GlobalKeyword;
            m_tokenStart = p;
            m_tokenEnd = p + 7;
            m_position = p + 7;
            return;
        }
        if (std::strncmp(p, "save_", 5) == 0)
        {
            m_kind = CIFTokenKind::SaveFrame;
            m_tokenStart = p + 5;
            m_tokenEnd = e;
            m_position = e;
            return;
        }
        if ((std::strncmp(p, "loop_", 5) == 0 || std::strncmp(p, "stop_", 5) == 0) && IsBlank(p[5]))
        {
            m_kind = c == 'l' ? CIFTokenKind::LoopKeyword : CIFTokenKind::StopKeyword;
            m_tokenStart = p;
            m_tokenEnd = p + 5;
            m_position = p + 5;
            return;
        }
        (void)length;
    }
    m_kind = CIFTokenKind::EndOfInput;
    m_position = p;
    m_tokenStart = m_tokenEnd = m_tokenInput = p;
}

int32_t CIFTokenizer::GetColumn(const std::string& name, bool required)
{
    if (m_columns.empty())
        throw std::runtime_error("must be parsing a table before getting a column position");
    const std::string lower = ToLower(name);
    const auto found = std::find(m_columns.begin(), m_columns.end(), lower);
    if (found != m_columns.end())
        return int32_t(found - m_columns.begin());
    if (required)
        Fail("Missing column '" + name + "'");
    return -1;
}

bool CIFTokenizer::ParseRow(std::vector<CIFColumnParser>& parsers)
{
    if (m_category.empty())
        Fail("no values available");
    if (m_columns.empty())
        return false;
    if (m_firstRowPending)
    {
        m_firstRowPending = false;
        std::stable_sort(parsers.begin(), parsers.end(),
                         [](const CIFColumnParser& a, const CIFColumnParser& b)
                         { return a.column < b.column; });
        m_fixedOffsets.clear();
        ComputeFixedOffsets();
    }
    size_t first = 0;
    while (first < parsers.size() && parsers[first].column < 0)
        ++first;
    if (!m_values.empty())
    {
        for (size_t i = first; i < parsers.size(); ++i)
        {
            const size_t column = size_t(parsers[i].column);
            if (column >= m_values.size())
                continue;
            const std::string& value = m_values[column];
            if (parsers[i].wantsEnd)
                parsers[i].onRange(value.data(), value.data() + value.size());
            else
                parsers[i].onStart(value.c_str());
        }
        m_columns.clear();
        m_columnsAsWritten.clear();
        m_values.clear();
        return true;
    }
    if (m_kind != CIFTokenKind::DataValue)
    {
        m_columns.clear();
        m_columnsAsWritten.clear();
        return false;
    }
    if (!m_fixedOffsets.empty() && ReadFixedRow(parsers, first))
        return true;
    size_t next = first;
    const size_t columns = m_columns.size();
    for (size_t i = 0; i < columns; ++i)
    {
        if (m_kind != CIFTokenKind::DataValue)
            Fail(std::string("not enough data values, found ") + CIFTokenKindName(m_kind));
        while (next < parsers.size() && size_t(parsers[next].column) == i)
        {
            CIFColumnParser& parser = parsers[next];
            if (parser.wantsEnd)
                parser.onRange(m_tokenStart, m_tokenEnd);
            else
                parser.onStart(m_tokenStart);
            ++next;
        }
        NextToken();
    }
    return true;
}
