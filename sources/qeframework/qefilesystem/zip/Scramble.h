#pragma once
#include "common/VeApi.h"
#include <cstddef>
#include <cstdint>

namespace Qe
{
// XORs the bytes in place with a xorshift128+ keystream; calling it again with the
// same key restores them. There is no integrity check: a wrong key silently gives
// other bytes. The keystream restarts at every call, so a unit (a whole ZIP entry,
// a whole block) must be unscrambled from the same start it was scrambled from;
// byte i always meets byte i % 8 of output i / 8 + 1, so a prefix unscrambles alone.

// The key's bytes up to the terminator seed the state through XXH64 (the empty
// string is a valid key).
VE_API void Scramble(void* data, size_t length, const char* key);

// The state given directly as two words (the form the project container uses).
VE_API void Scramble(void* data, size_t length, uint64_t k0, uint64_t k1);
} // namespace Qe
