#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace DataLibraries
{
// Writes a JSON document straight into text in the layout of JsonCpp's styled writer
// (three spaces a level, " : " after a key, short string arrays on one line, non-ASCII
// text as \u escapes; bytes that are no UTF-8 are kept as they are, where the styled
// writer would change them), without building a document tree first: the volume library saves
// its whole catalogue at every change. The caller hands the members of each object in
// the writer's order (byte-wise by key).
class StyledJsonText
{
public:
    // Opens the document's root or a member's object, which must get at least one member.
    void BeginObject();
    void EndObject();
    // The key of the next member of the open object; its value follows.
    void Key(std::string_view key);
    void String(std::string_view value);
    void Int(long long value);
    void Bool(bool value);
    void Null();
    void StringArray(const std::vector<std::string>& values);

    // The text, ended by a line break as the styled writer ends it.
    std::string Finish();

    // `text` as a quoted JSON string with the styled writer's escapes.
    static void AppendQuoted(std::string& out, std::string_view text);

private:
    void WriteIndent();

    std::string m_text;
    std::string m_indent;
    std::vector<bool> m_firstMember;
};
} // namespace DataLibraries
