#pragma once
#include <array>
#include <cstdint>

// The byte classes of CIF text: the terminating zero, the blanks (space, TAB, LF, CR)
// and everything else, VT, FF and bytes from 0x80 up included.
namespace CIFCharacters
{
enum Class : uint8_t
{
    Zero = 0,
    Blank = 1,
    Other = 2,
};

constexpr std::array<uint8_t, 256> MakeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& entry : table)
        entry = Other;
    table[0] = Zero;
    table[uint8_t(' ')] = Blank;
    table[uint8_t('\t')] = Blank;
    table[uint8_t('\n')] = Blank;
    table[uint8_t('\r')] = Blank;
    return table;
}

inline constexpr std::array<uint8_t, 256> kTable = MakeTable();

inline bool IsBlank(char c)
{
    return kTable[uint8_t(c)] == Blank;
}
inline bool IsValueChar(char c)
{
    return kTable[uint8_t(c)] == Other;
}
inline bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}
inline bool IsBlankOrZero(char c)
{
    return kTable[uint8_t(c)] != Other;
}
inline char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
} // namespace CIFCharacters
