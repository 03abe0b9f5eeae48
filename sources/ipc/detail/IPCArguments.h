#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace IPCArguments
{
// The argument text: every byte but the last (the terminating one); empty for none.
std::string Text(const char* data, size_t length);

// A received request (code, text, terminating zero) made whole for the commands, which drop
// the text's last byte: a text a script sent without its zero gets one, so that it is read
// whole rather than cut by its last character.
void TerminateRequest(std::vector<char>& request);

// Split at every separator; adjacent separators give empty fields, an empty text one
// empty field.
std::vector<std::string> Split(const std::string& text, char separator);

// A non-empty run of decimal digits, read with saturation at limit.
bool ReadDigits(const std::string& text, uint64_t limit, uint64_t& value);

// Polls ready every step until it holds (true), or until limit has passed or stop holds
// (false).
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds step,
               std::chrono::milliseconds limit, const std::function<bool()>& stop);
} // namespace IPCArguments
