#include "foundation/surfacemesh/detail/StepSyntax.h"

#include <cctype>
#include <cstring>

namespace
{
enum class StepToken
{
    End,
    Step,
    Header,
    EndSection,
    Data,
    EndStep,
    Scope,
    EndScope,
    Entity,
    Ident,
    Value,
    Type,
    Open,
    Close,
    Comma,
    Equals,
    Semicolon,
    Slash,
    UnclosedString
};

// The tokens of the exchange text as OpenCASCADE's scanner cuts them: at each place the
// longest of its patterns, the first of them on a tie, a pattern's look-ahead counted in its
// length but left to the next token.
class StepScanner
{
public:
    explicit StepScanner(std::string_view text) : m_text(text) {}

    StepToken Next()
    {
        while (m_at < m_text.size())
        {
            const char c = m_text[m_at];
            if (c == '\n')
                ++m_line, ++m_at;
            else if (c == ' ' || c == '\t' || c == '\r' || c == '\0')
                ++m_at;
            else if (c == '/' && Is(m_at + 1, "*"))
                SkipComment();
            else
            {
                m_tokenLine = m_line;
                return c == '\'' ? String() : Longest();
            }
        }
        m_tokenLine = m_line;
        return StepToken::End;
    }
    // The line of the last token (of its first character).
    size_t Line() const { return m_tokenLine; }
    // The name of the last entity token, '#' and digits.
    const std::string& Name() const { return m_name; }

private:
    static bool Digit(char c) { return c >= '0' && c <= '9'; }
    static bool Word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
    // How many characters from `from` on satisfy `is`.
    template <typename Is> size_t Run(size_t from, Is is) const
    {
        size_t n = 0;
        while (from + n < m_text.size() && is(m_text[from + n]))
            ++n;
        return n;
    }
    // Whether the text at `at` holds `word`, letters in either case.
    bool Is(size_t at, const char* word) const
    {
        const size_t n = std::strlen(word);
        if (at + n > m_text.size())
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(m_text[at + i])) != word[i])
                return false;
        return true;
    }
    // A comment ends at the first "*/" after its "/*", or with the text.
    void SkipComment()
    {
        const size_t end = m_text.find("*/", m_at + 2);
        const size_t stop = end == std::string_view::npos ? m_text.size() : end + 2;
        for (; m_at < stop; ++m_at)
            m_line += m_text[m_at] == '\n';
    }
    // A string ends only at a quote followed, past quotation marks, blanks and line breaks,
    // by a comma or a closing parenthesis; any other quote is part of it. A string that does
    // not end takes the rest of the text, which the reader then never sees.
    StepToken String()
    {
        for (size_t i = m_at + 1; i < m_text.size(); ++i)
        {
            if (m_text[i] == '\n')
                ++m_line;
            else if (m_text[i] == '\'')
            {
                const size_t next =
                    i + 1 + Run(i + 1, [](char c) { return std::strchr("\" \n\r", c) && c; });
                if (next < m_text.size() && (m_text[next] == ')' || m_text[next] == ','))
                {
                    m_at = i + 1;
                    return StepToken::Value;
                }
            }
        }
        m_at = m_text.size();
        return StepToken::UnclosedString;
    }
    StepToken Longest()
    {
        const size_t at = m_at;
        const char c = m_text[at];
        size_t best = 0, take = 0;
        StepToken token = StepToken::Value;
        bool last = false;
        // Patterns in the scanner's order: a later one wins only by being longer.
        const auto offer = [&](size_t length, StepToken t, size_t taken = 0)
        {
            if (length > best)
                best = length, token = t, take = taken ? taken : length, last = false;
        };
        if (c == '#')
            if (const size_t digits = Run(at + 1, Digit); digits > 0)
            {
                const size_t blanks =
                    Run(at + 1 + digits, [](char b) { return b == ' ' || b == '\t'; });
                if (Is(at + 1 + digits + blanks, "="))
                    offer(digits + blanks + 2, StepToken::Entity, digits + 1);
                offer(digits + 1, StepToken::Ident);
            }
        if (c == '-' || c == '+' || Digit(c))
            offer(1 + Run(at + 1, Digit), StepToken::Value);
        if (c == '-' || c == '+' || c == '.' || Digit(c))
            if (const size_t n = Run(at + 1, [](char d) { return d == '.' || Digit(d); }); n > 0)
            {
                offer(1 + n, StepToken::Value);
                const size_t e = at + 1 + n;
                if (e + 1 < m_text.size() && m_text[e] == 'E' &&
                    (m_text[e + 1] == '-' || m_text[e + 1] == '+' || Digit(m_text[e + 1])))
                    offer(n + 3 + Run(e + 2, Digit), StepToken::Value);
            }
        if (c == '"')
            if (const size_t n =
                    Run(at + 1, [](char h) { return Digit(h) || (h >= 'A' && h <= 'F'); });
                n > 0 && Is(at + 1 + n, "\""))
                offer(n + 2, StepToken::Value);
        {
            const size_t dots = Run(at, [](char d) { return d == '.'; });
            const size_t name = Run(at + dots, [](char u)
                                    { return Digit(u) || u == '_' || (u >= 'A' && u <= 'Z'); });
            if (name > 0 && Is(at + dots + name, "."))
                offer(dots + name + 1, StepToken::Value);
        }
        const struct
        {
            const char* word;
            StepToken token;
        } fixed[] = {{"(", StepToken::Open},
                     {")", StepToken::Close},
                     {",", StepToken::Comma},
                     {"$", StepToken::Value},
                     {"=", StepToken::Equals},
                     {";", StepToken::Semicolon},
                     {"STEP;", StepToken::Step},
                     {"HEADER;", StepToken::Header},
                     {"ENDSEC;", StepToken::EndSection},
                     {"DATA;", StepToken::Data},
                     {"ENDSTEP;", StepToken::EndStep}};
        for (const auto& k : fixed)
            if (Is(at, k.word))
                offer(std::strlen(k.word), k.token);
        // "ENDSTEP;" with the rest of its line.
        if (Is(at, "ENDSTEP;"))
            offer(8 + Run(at + 8, [](char r) { return r != '\n'; }), StepToken::EndStep);
        const auto isoNumber = [&](size_t from)
        {
            const size_t n = Run(from, [](char d) { return d == '-' || Digit(d); });
            return Is(from + n, ";") ? from + n + 1 - at : 0;
        };
        if (Is(at, "END-ISO"))
            if (const size_t n = isoNumber(at + 7); n > 0)
            {
                offer(n, StepToken::EndStep);
                // The scanner reads nothing after it.
                last = best == n && token == StepToken::EndStep;
            }
        if (Is(at, "ISO"))
            if (const size_t n = isoNumber(at + 3); n > 0)
                offer(n, StepToken::Step);
        if (c == '/')
            offer(1, StepToken::Slash);
        if (Is(at, "&SCOPE"))
            offer(6, StepToken::Scope);
        if (Is(at, "ENDSCOPE"))
            offer(8, StepToken::EndScope);
        offer(Run(at, Word), StepToken::Type);
        if (c == '!')
            if (const size_t n = Run(at + 1, Word); n > 0)
                offer(n + 1, StepToken::Type);
        // Any other character is a parameter of its own.
        offer(1, StepToken::Value);
        if (token == StepToken::Entity)
            m_name = std::string(m_text.substr(at, take));
        m_at = last ? m_text.size() : at + take;
        return token;
    }

    std::string_view m_text;
    size_t m_at = 0;
    size_t m_line = 1;
    size_t m_tokenLine = 1;
    std::string m_name;
};

// The reader's grammar: "ISO-10303-21;", "HEADER;", records of a type and a parameter list
// ended by ';', "ENDSEC;", "DATA;", instances "#n=" of one type and its list or of several in
// parentheses, each ended by ';', "ENDSEC;" and the end. A parameter is a reference, a value, a
// list or a type and its list. Lists are read without recursion, as their depth is the file's
// to choose. The grammar's scopes of instances, which the reader cannot read, are refused.
class StepGrammar
{
public:
    explicit StepGrammar(std::string_view text) : m_scanner(text) {}

    std::string Fault()
    {
        if (Read())
            return {};
        std::string reason = m_where + " at line " + std::to_string(m_scanner.Line());
        if (m_token == StepToken::UnclosedString)
            return reason + " has a string that is never closed";
        if (m_scope)
            return reason + " opens a scope, which the reader cannot read";
        return reason + (m_empty ? " has an empty parameter" : " breaks the exchange syntax");
    }

private:
    StepToken Next() { return m_token = m_scanner.Next(); }

    bool Read()
    {
        m_where = "the file";
        if (Next() != StepToken::Step || Next() != StepToken::Header)
            return false;
        m_where = "a header record";
        for (Next(); m_token == StepToken::Type; Next())
            if (Next() != StepToken::Open || !List() || Next() != StepToken::Semicolon)
                return false;
        if (m_token != StepToken::EndSection)
            return false;
        m_where = "the file";
        if (Next() != StepToken::Data)
            return false;
        for (Next(); m_token != StepToken::EndSection; Next())
        {
            if (m_token != StepToken::Entity)
                return false;
            m_where = "entity " + m_scanner.Name();
            if (Next() != StepToken::Equals)
                return false;
            // The reader's scopes free records it never allocated, and read names of
            // instances without their records.
            if (Next() == StepToken::Scope)
            {
                m_scope = true;
                return false;
            }
            if (!Instance() || Next() != StepToken::Semicolon)
                return false;
        }
        m_where = "the file";
        return Next() == StepToken::EndStep && Next() == StepToken::End;
    }

    // One type and its list, or several in parentheses, from the current token on.
    bool Instance()
    {
        if (m_token == StepToken::Type)
            return Next() == StepToken::Open && List();
        if (m_token != StepToken::Open)
            return false;
        Next();
        do
            if (m_token != StepToken::Type || Next() != StepToken::Open || !List())
                return false;
        while (Next() != StepToken::Close);
        return true;
    }

    // A parameter list whose '(' is the current token, up to its ')'.
    bool List()
    {
        enum
        {
            First,     // after '(': a parameter or ')'
            Parameter, // after ',': a parameter
            After      // after a parameter: ',' or ')'
        } at = First;
        for (size_t depth = 1; depth > 0;)
        {
            Next();
            if (at == After && m_token == StepToken::Comma)
                at = Parameter;
            else if ((at == After || at == First) && m_token == StepToken::Close)
                --depth, at = After;
            else if (at == After)
                return false;
            else if (m_token == StepToken::Ident || m_token == StepToken::Value)
                at = After;
            else if (m_token == StepToken::Open)
                ++depth, at = First;
            else if (m_token == StepToken::Type)
            {
                // A typed parameter: its type and its list.
                if (Next() != StepToken::Open)
                    return false;
                ++depth, at = First;
            }
            else
            {
                m_empty = m_token == StepToken::Comma || m_token == StepToken::Close;
                return false;
            }
        }
        return true;
    }

    StepScanner m_scanner;
    StepToken m_token = StepToken::End;
    std::string m_where;
    bool m_empty = false;
    bool m_scope = false;
};
} // namespace

std::string MeshImport::StepSyntaxFault(std::string_view text)
{
    return StepGrammar(text).Fault();
}
