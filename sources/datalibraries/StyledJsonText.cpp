#include "datalibraries/detail/StyledJsonText.h"

namespace DataLibraries
{
namespace
{
// The styled writer's right margin: a string array whose one-line form would reach it is
// written one element a line.
constexpr size_t kRightMargin = 74;

void AppendHex16(std::string& out, unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(value >> shift) & 0xf];
}

// The code point of the well-formed UTF-8 sequence at `at` (moved to its last byte), or
// -1 with `at` unmoved for a byte that begins none (a stray continuation byte, a cut,
// overlong or surrogate sequence, a value beyond U+10FFFF).
long NextCodePoint(const char*& at, const char* end)
{
    const unsigned first = static_cast<unsigned char>(*at);
    if (first < 0x80)
        return long(first);
    size_t length = 0;
    unsigned value = 0, least = 0;
    if (first >= 0xC0 && first < 0xE0)
        length = 2, value = first & 0x1F, least = 0x80;
    else if (first >= 0xE0 && first < 0xF0)
        length = 3, value = first & 0x0F, least = 0x800;
    else if (first >= 0xF0 && first < 0xF8)
        length = 4, value = first & 0x07, least = 0x10000;
    else
        return -1;
    if (size_t(end - at) < length)
        return -1;
    for (size_t i = 1; i < length; ++i)
    {
        const unsigned next = static_cast<unsigned char>(at[i]);
        if ((next & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    at += length - 1;
    return long(value);
}
} // namespace

void StyledJsonText::AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    const char* const end = text.data() + text.size();
    for (const char* c = text.data(); c != end; ++c)
    {
        // Plain printable ASCII goes over in one piece.
        const char* plain = c;
        while (plain != end && *plain != '"' && *plain != '\\' &&
               static_cast<unsigned char>(*plain) >= 0x20 &&
               static_cast<unsigned char>(*plain) < 0x80)
            ++plain;
        if (plain != c)
        {
            out.append(c, size_t(plain - c));
            c = plain;
            if (c == end)
                break;
        }
        switch (*c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
        {
            // Text that is no UTF-8 keeps its bytes, so that a name read from a file comes
            // back from the save as it was; well-formed text is escaped as the styled
            // writer escapes it.
            const long read = NextCodePoint(c, end);
            if (read < 0)
            {
                out += *c;
                break;
            }
            unsigned point = unsigned(read);
            if (point < 0x20)
            {
                AppendHex16(out, point);
            }
            else if (point < 0x80)
            {
                out += static_cast<char>(point);
            }
            else if (point < 0x10000)
            {
                AppendHex16(out, point);
            }
            else
            {
                point -= 0x10000;
                AppendHex16(out, 0xD800 + ((point >> 10) & 0x3FF));
                AppendHex16(out, 0xDC00 + (point & 0x3FF));
            }
        }
        }
    }
    out += '"';
}

void StyledJsonText::WriteIndent()
{
    if (!m_text.empty())
    {
        const char last = m_text.back();
        if (last == ' ')
            return;
        if (last != '\n')
            m_text += '\n';
    }
    m_text += m_indent;
}

void StyledJsonText::BeginObject()
{
    WriteIndent();
    m_text += '{';
    m_indent += "   ";
    m_firstMember.push_back(true);
}

void StyledJsonText::EndObject()
{
    m_firstMember.pop_back();
    m_indent.resize(m_indent.size() - 3);
    WriteIndent();
    m_text += '}';
}

void StyledJsonText::Key(std::string_view key)
{
    if (!m_firstMember.back())
        m_text += ',';
    m_firstMember.back() = false;
    WriteIndent();
    AppendQuoted(m_text, key);
    m_text += " : ";
}

void StyledJsonText::String(std::string_view value)
{
    AppendQuoted(m_text, value);
}

void StyledJsonText::Int(long long value)
{
    m_text += std::to_string(value);
}

void StyledJsonText::Bool(bool value)
{
    m_text += value ? "true" : "false";
}

void StyledJsonText::Null()
{
    m_text += "null";
}

void StyledJsonText::StringArray(const std::vector<std::string>& values)
{
    if (values.empty())
    {
        m_text += "[]";
        return;
    }
    std::vector<std::string> quoted(values.size());
    size_t lineLength = 4 + (values.size() - 1) * 2;
    for (size_t i = 0; i < values.size(); ++i)
    {
        AppendQuoted(quoted[i], values[i]);
        lineLength += quoted[i].size();
    }
    if (values.size() * 3 < kRightMargin && lineLength < kRightMargin)
    {
        m_text += "[ ";
        for (size_t i = 0; i < quoted.size(); ++i)
        {
            if (i > 0)
                m_text += ", ";
            m_text += quoted[i];
        }
        m_text += " ]";
        return;
    }
    WriteIndent();
    m_text += '[';
    m_indent += "   ";
    for (size_t i = 0; i < quoted.size(); ++i)
    {
        if (i > 0)
            m_text += ',';
        WriteIndent();
        m_text += quoted[i];
    }
    m_indent.resize(m_indent.size() - 3);
    WriteIndent();
    m_text += ']';
}

std::string StyledJsonText::Finish()
{
    m_text += '\n';
    return std::move(m_text);
}
} // namespace DataLibraries
