#pragma once
#include <optional>
#include <string>

namespace VoiceToTextDetail
{
// Every code point of the UTF-8 text as one wide character; none when the text is
// not UTF-8.
std::optional<std::wstring> Utf8ToWideChecked(const std::string& utf8);
// The same, with the replacement character for what is not UTF-8.
std::wstring Utf8ToWide(const std::string& utf8);
} // namespace VoiceToTextDetail
