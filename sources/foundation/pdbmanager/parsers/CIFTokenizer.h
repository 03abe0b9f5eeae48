#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

enum class CIFTokenKind
{
    StartOfInput,
    DataBlock,
    GlobalKeyword,
    LoopKeyword,
    SaveFrame,
    StopKeyword,
    DataName,
    DataValue,
    LeftBracket,
    RightBracket,
    EndOfInput,
};

// The display name of a kind, as messages give it.
VE_API const char* CIFTokenKindName(CIFTokenKind kind);

// One registered category: its callback, run once per delivered table, and the
// lower-cased categories that must be delivered before it in a data block.
struct CIFCategoryEntry
{
    std::string name;
    std::function<void()> callback;
    std::vector<std::string> dependencies;
};

// One wanted column of a table. Values reach the parser as a range inside the input
// (onRange, when wantsEnd) or as their first character (onStart), whose text is not
// terminated at the value's end: the callee stops at the first blank, quote or line break.
// The pointers are valid during the call only.
struct CIFColumnParser
{
    int32_t column = -1;
    bool wantsEnd = false;
    std::function<void(const char*)> onStart;
    std::function<void(const char*, const char*)> onRange;
};

// A table put off until the end of its data block, because a category it depends on had
// not been delivered yet.
struct CIFDeferredTable
{
    const char* position = nullptr;
    int64_t line = 0;
};

// Reads CIF 1.1 text (the syntax of PDBx/mmCIF files) from memory and hands the tables of
// the categories a client registered to its callbacks; tables of other categories are
// passed over without recording their values. Inside a callback the client asks for its
// columns (GetColumn) and reads the rows (ParseRow) through column parsers.
//
// PDBx-styled files (declared by "audit_conform" or "audit_syntax", see
// RegisterStylingCategories) are read faster: unwanted text is passed over by looking
// only at the first byte of each line, and the rows of fixed-width tables are read at the
// column offsets of their first row. A row that does not fit those offsets is read token
// by token with the rest of its table, so the fast path never reads a value wrongly or
// past the end of the input.
//
// Failures throw std::runtime_error whose text is the message followed by " near line N";
// a few (GetColumn outside a table, registration errors, file access) carry no line. A
// parse that fails leaves the object ready for another. One parse at a time per object.
class VE_API CIFTokenizer
{
public:
    CIFTokenizer();
    virtual ~CIFTokenizer();
    CIFTokenizer(const CIFTokenizer&) = delete;
    CIFTokenizer& operator=(const CIFTokenizer&) = delete;

    // Fails when a dependency is not registered yet or the callback is empty; a name
    // registered twice keeps its first entry.
    void RegisterCategory(const std::string& name, std::function<void()> callback,
                          const std::vector<std::string>& dependencies = {});
    // Registers "audit_conform" and "audit_syntax", whose tables switch the PDBx-styled
    // reading on: "mmcif_pdbx.dic" above version 4.0 makes "atom_site" and
    // "atom_site_anisotrop" fixed-width; "audit_syntax" sets the styled flag from its
    // "case_sensitive_flag" and the fixed-width categories from "fixed_width".
    void RegisterStylingCategories();
    void AddFixedWidthCategory(const std::string& name);

    // The file is mapped, not read; a zero byte always follows it.
    void ParseFile(const std::string& path);
    // A zero-terminated text that stays unchanged during the call.
    void ParseBuffer(const char* text);

    // During a table callback: the position of the item among the table's columns
    // (without regard to case), or -1 when absent and not required.
    int32_t GetColumn(const std::string& name, bool required);
    // During a table callback: reads the next row into the parsers (sorted in place by
    // column on the first call); false when the table has no further row.
    bool ParseRow(std::vector<CIFColumnParser>& parsers);
    // Input bytes consumed so far.
    int64_t GetOffset() const { return int64_t(m_position - m_input); }

protected:
    virtual void OnDataBlock(const std::string& name);
    virtual void OnSaveFrame(const std::string& name);
    virtual void OnGlobalBlock();
    virtual void OnReset();
    virtual void OnParseFinished();

    // A parse failure at the current line, or at `line`.
    [[noreturn]] void Fail(const std::string& message) const;
    [[noreturn]] void FailAt(const std::string& message, int64_t line) const;

private:
    friend class CIFTokenizerTestAccess;

    void Reset();
    void ParseInput(const char* text, const char* end);
    void NextToken();
    void ReadTextField(const char* start);
    void ParseTables(bool oneTable);
    void ParseLoop(bool oneTable);
    void ParseItems(bool oneTable);
    void FindCategory(const std::string& tag, bool inLoopHeader, const CIFCategoryEntry*& entry);
    void AddItem(const std::string& tag);
    void DeliverTable(const CIFCategoryEntry& entry);
    bool DependenciesMissing(const CIFCategoryEntry& entry) const;
    void DeliverDeferredTables();
    void SkipToLineStart(bool wantDataNames);
    bool IsKeyword() const;
    std::string TokenText() const { return std::string(m_tokenStart, m_tokenEnd); }

    // The fixed-width path.
    void OnAuditConform();
    void OnAuditSyntax();
    void ComputeFixedOffsets();
    bool ReadFixedRow(std::vector<CIFColumnParser>& parsers, size_t firstParser);
    void FallBackToTokens(const char* lineStart);

    std::unordered_map<std::string, CIFCategoryEntry> m_categories;
    std::vector<std::string> m_categoryOrder;
    bool m_parsing = false;
    bool m_styled = false;
    const char* m_input = nullptr;
    // The input's first zero byte.
    const char* m_end = nullptr;
    const char* m_position = nullptr;
    int64_t m_line = 1;
    CIFTokenKind m_kind = CIFTokenKind::StartOfInput;
    const char* m_tokenStart = nullptr;
    const char* m_tokenEnd = nullptr;
    // Where the current token began in the input (the "_" of a data name, the quote of a
    // quoted value, the ";" of a text field).
    const char* m_tokenInput = nullptr;
    std::string m_buffer;
    bool m_keepValues = false;
    std::string m_blockName;
    std::string m_category;
    std::string m_categoryAsWritten;
    bool m_tagHasDot = false;
    std::vector<std::string> m_columns;
    std::vector<std::string> m_columnsAsWritten;
    std::vector<std::string> m_values;
    bool m_firstRowPending = false;
    std::vector<int32_t> m_fixedOffsets;
    std::unordered_set<std::string> m_fixedWidthCategories;
    std::unordered_set<std::string> m_seenCategories;
    std::unordered_map<std::string, CIFDeferredTable> m_deferredTables;
};
