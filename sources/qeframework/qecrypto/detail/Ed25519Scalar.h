#pragma once

// Internal to the Ed25519 operations: scalars modulo the group order
// L = 2^252 + 27742317777372353535851937790883648493.
namespace Ed25519Detail
{
// Reduces the 64-byte little-endian value in s modulo L and writes the result,
// fully reduced, into s[0..31]. Variable time: only public values pass here.
void ScReduce(unsigned char* s);
} // namespace Ed25519Detail
