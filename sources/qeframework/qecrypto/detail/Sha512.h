#pragma once
#include <cstddef>
#include <cstdint>

// SHA-512 (FIPS 180-4) by libcrypto, the hash that expands an Ed25519 seed into
// its private key. Returns 0, or 1 for a null data or digest pointer (nothing is
// written then); a length of 0 hashes the empty message.
int32_t Sha512(const unsigned char* data, size_t length, unsigned char* digest);
