#include "qeframework/qecrypto/Ed25519.h"

#include "logging/Print.h"
#include "qeframework/qecrypto/detail/Sha512.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace
{
constexpr size_t kKeySize = 32;
constexpr size_t kSignatureSize = 64;

struct Release
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
template <typename T> using Owned = std::unique_ptr<T, Release>;

// What libcrypto refused stays out of later calls on this thread (libcurl reads
// the same error queue).
template <typename T> T Refused(T result)
{
    ERR_clear_error();
    return result;
}

void Clamp(unsigned char* scalar)
{
    scalar[0] &= 248;
    scalar[31] &= 63;
    scalar[31] |= 64;
}

// The Montgomery u = (1 + y) / (1 - y) mod p of an Edwards public key, whose y is
// read without the sign bit and taken modulo p. y = 1 has no inverse and gives
// u = 0. libcrypto's X25519 takes only u, so the conversion is done here with its
// big-number arithmetic (the key is public: no constant-time need).
bool MontgomeryU(const unsigned char* publicKey, unsigned char* u)
{
    unsigned char yBytes[kKeySize];
    std::memcpy(yBytes, publicKey, kKeySize);
    yBytes[31] &= 0x7F;

    Owned<BN_CTX> context(BN_CTX_new());
    if (!context)
    {
        return false;
    }
    BN_CTX_start(context.get());
    BIGNUM* p = BN_CTX_get(context.get());
    BIGNUM* y = BN_CTX_get(context.get());
    BIGNUM* numerator = BN_CTX_get(context.get());
    BIGNUM* denominator = BN_CTX_get(context.get());
    BIGNUM* result = BN_CTX_get(context.get());
    bool ok = result != nullptr && BN_set_bit(p, 255) == 1 && BN_sub_word(p, 19) == 1 &&
              BN_lebin2bn(yBytes, kKeySize, y) != nullptr && BN_nnmod(y, y, p, context.get()) &&
              BN_mod_add(numerator, BN_value_one(), y, p, context.get()) == 1 &&
              BN_mod_sub(denominator, BN_value_one(), y, p, context.get()) == 1;
    if (ok && BN_is_zero(denominator))
    {
        BN_zero(result);
    }
    else if (ok)
    {
        ok = BN_mod_inverse(denominator, denominator, p, context.get()) != nullptr &&
             BN_mod_mul(result, numerator, denominator, p, context.get()) == 1;
    }
    ok = ok && BN_bn2lebinpad(result, u, kKeySize) == static_cast<int>(kKeySize);
    BN_CTX_end(context.get());
    return ok;
}
} // namespace

void Ed25519CreateKeyPair(unsigned char* publicKey, unsigned char* privateKey,
                          const unsigned char* seed)
{
    Sha512(seed, kKeySize, privateKey);
    Clamp(privateKey);

    Owned<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, kKeySize));
    size_t size = kKeySize;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), publicKey, &size) != 1 || size != kKeySize)
    {
        VE_LOG_ERROR("Ed25519: libcrypto could not derive the public key of a seed");
        std::memset(publicKey, 0, kKeySize);
        Refused(0);
    }
}

int32_t Ed25519Verify(const unsigned char* signature, const unsigned char* message,
                      size_t messageLength, const unsigned char* publicKey)
{
    Owned<EVP_PKEY> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, kKeySize));
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    {
        return Refused(0);
    }
    static const unsigned char kNothing = 0;
    const int verdict = EVP_DigestVerify(context.get(), signature, kSignatureSize,
                                         messageLength > 0 ? message : &kNothing, messageLength);
    return verdict == 1 ? 1 : Refused(0);
}

int32_t Ed25519Verify(std::string_view signature, std::string_view message,
                      std::string_view publicKey)
{
    if (signature.size() != kSignatureSize || publicKey.size() != kKeySize)
    {
        return 0;
    }
    return Ed25519Verify(reinterpret_cast<const unsigned char*>(signature.data()),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(publicKey.data()));
}

void Ed25519KeyExchange(unsigned char* sharedSecret, const unsigned char* publicKey,
                        const unsigned char* privateKey)
{
    // libcrypto clamps an X25519 private key the same way; done here as well so
    // the scalar is the one of the key pair whatever the caller's first half holds.
    unsigned char scalar[kKeySize];
    std::memcpy(scalar, privateKey, kKeySize);
    Clamp(scalar);
    unsigned char u[kKeySize];
    std::memset(sharedSecret, 0, kKeySize);
    if (!MontgomeryU(publicKey, u))
    {
        VE_LOG_ERROR("Ed25519: libcrypto could not convert a public key for the key exchange");
        Refused(0);
        return;
    }

    Owned<EVP_PKEY> own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar, kKeySize));
    Owned<EVP_PKEY> peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, u, kKeySize));
    OPENSSL_cleanse(scalar, sizeof(scalar));
    Owned<EVP_PKEY_CTX> context(own ? EVP_PKEY_CTX_new(own.get(), nullptr) : nullptr);
    size_t size = kKeySize;
    // libcrypto refuses a peer of small order, whose every multiple is the
    // neutral point: the secret then stays all zeros.
    if (!peer || !context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(context.get(), sharedSecret, &size) != 1 || size != kKeySize)
    {
        std::memset(sharedSecret, 0, kKeySize);
        Refused(0);
    }
}
