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

// The code point of the UTF-8 sequence at `at` (moved to its last byte); malformed,
// overlong and surrogate sequences give U+FFFD, as the styled writer reads them.
unsigned NextCodePoint(const char*& at, const char* end)
{
    const unsigned replacement = 0xFFFD;
    const unsigned first = static_cast<unsigned char>(*at);
    if (first < 0x80)
        return first;
    auto byte = [&](int i)
    { return static_cast<unsigned>(static_cast<unsigned char>(at[i])) & 0x3F; };
    if (first < 0xE0)
    {
        if (end - at < 2)
            return replacement;
        const unsigned value = ((first & 0x1F) << 6) | byte(1);
        at += 1;
        return value < 0x80 ? replacement : value;
    }
    if (first < 0xF0)
    {
        if (end - at < 3)
            return replacement;
        const unsigned value = ((first & 0x0F) << 12) | (byte(1) << 6) | byte(2);
        at += 2;
        if (value >= 0xD800 && value <= 0xDFFF)
            return replacement;
        return value < 0x800 ? replacement : value;
    }
    if (first < 0xF8)
    {
        if (end - at < 4)
            return replacement;
        const unsigned value = ((first & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
        at += 3;
        return value < 0x10000 ? replacement : value;
    }
    return replacement;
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
            unsigned point = NextCodePoint(c, end);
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
