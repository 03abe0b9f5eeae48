#pragma once
#include <string>

// Conversions between the engine's four text encodings: narrow strings in the
// process's multibyte encoding, wide strings, UTF-8 and code page 437 (ZIP entry
// names). None keeps state between calls.
//
// The multibyte side follows the process-wide C locale at the moment of the call
// (the host's choice; "C" unless it set one). In the minimal "C" locale every byte
// is the character of the same value (U+0000 to U+00FF) and wider characters have
// no byte. A caller that needs UTF-8 there sets a UTF-8 locale for the duration of
// the call. Conversions that fail give "".

std::wstring StringToWString(const std::string& text);
std::string WStringToString(const std::wstring& text);

// UTF-8 to wide: each code point becomes one unit holding its low 16 bits (no
// surrogate pairs). Malformed input writes "bad conversion" to standard error
// and gives "".
std::wstring Utf8ToWString(const std::string& utf8);
// The same, but malformed input throws std::range_error("bad conversion").
std::wstring Utf8ToWString(const char* utf8);
// Wide to UTF-8, unit by unit: surrogate halves are encoded on their own.
std::string WStringToUtf8(const std::wstring& text);

std::string NativeToUtf8(const std::string& text);
std::string Utf8ToNative(const std::string& utf8);

// Byte maps between code page 437 and Latin-1 for the characters both share;
// every other byte is kept. The result has the length of the input.
std::string Cp437ToLatin1(const std::string& text);
std::string Latin1ToCp437(const std::string& text);
