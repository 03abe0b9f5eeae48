#pragma once
#include "common/VeApi.h"
#include <cstddef>
#include <cstdint>
#include <string_view>

// Ed25519 public-key operations (RFC 8032) and the X25519 key agreement
// (RFC 7748) on the same keys, by libcrypto. Signatures are made elsewhere; they
// are only checked here.
//
// Sizes: seed 32 bytes, public key 32 (the RFC 8032 point encoding), private key
// 64 (the expanded key: SHA-512 of the seed with its first half clamped, not the
// seed-and-public-key form), signature 64 (R, then S little-endian), shared
// secret 32. The pointer forms read and write exactly those sizes.
//
// All calls work only on the caller's buffers and may run on any thread.

// The same seed always gives the same pair.
VE_API void Ed25519CreateKeyPair(unsigned char* publicKey, unsigned char* privateKey,
                                 const unsigned char* seed);

// 1 when the signature is valid for the message and key, 0 otherwise. S must be
// below the group order (RFC 8032), so a valid signature has no second spelling.
VE_API int32_t Ed25519Verify(const unsigned char* signature, const unsigned char* message,
                             size_t messageLength, const unsigned char* publicKey);

// The same check on byte strings as they come from files or Base64: a
// signature that is not 64 bytes or a key that is not 32 gives 0.
VE_API int32_t Ed25519Verify(std::string_view signature, std::string_view message,
                             std::string_view publicKey);

// X25519 between the first 32 bytes of one side's private key and the other
// side's public key (converted to its Montgomery u); both directions give the
// same secret. A public key of small order (y = 1, for one) gives the all-zero
// secret.
VE_API void Ed25519KeyExchange(unsigned char* sharedSecret, const unsigned char* publicKey,
                               const unsigned char* privateKey);
