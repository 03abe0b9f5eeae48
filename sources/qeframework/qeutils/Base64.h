#pragma once
#include <string>

// Base64 of RFC 4648 with the standard alphabet and "=" padding.

// length bytes from data; a length of 0 or less gives the empty string.
std::string Base64Encode(const void* data, int length);

// Decodes up to the first "=" or the first character outside the alphabet
// (white space, line breaks and the URL-safe "-" and "_" included) and ignores
// the rest without complaint. A last group of 2 or 3 characters gives 1 or 2
// bytes; a single last character gives nothing.
std::string Base64Decode(const std::string& text);
