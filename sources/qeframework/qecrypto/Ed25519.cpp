#include "qeframework/qecrypto/Ed25519.h"

#include "qeframework/qecrypto/detail/Ed25519Field.h"
#include "qeframework/qecrypto/detail/Ed25519Group.h"
#include "qeframework/qecrypto/detail/Ed25519Scalar.h"
#include "qeframework/qecrypto/detail/Sha512.h"

#include <cstring>

using namespace Ed25519Detail;

namespace
{
constexpr size_t kKeySize = 32;
constexpr size_t kSignatureSize = 64;

void Clamp(unsigned char* scalar)
{
    scalar[0] &= 248;
    scalar[31] &= 63;
    scalar[31] |= 64;
}
} // namespace

void Ed25519CreateKeyPair(unsigned char* publicKey, unsigned char* privateKey,
                          const unsigned char* seed)
{
    Sha512(seed, 32, privateKey);
    Clamp(privateKey);
    GeP3 A;
    GeScalarMultBase(A, privateKey);
    GeP3ToBytes(publicKey, A);
}

int32_t Ed25519Verify(const unsigned char* signature, const unsigned char* message,
                      size_t messageLength, const unsigned char* publicKey)
{
    if (signature[63] & 224)
    {
        return 0;
    }
    GeP3 minusA;
    if (!GeFromBytesNegateVartime(minusA, publicKey))
    {
        return 0;
    }

    unsigned char k[64];
    Sha512Context context;
    Sha512Init(&context);
    Sha512Update(&context, signature, 32);
    Sha512Update(&context, publicKey, 32);
    if (messageLength > 0)
    {
        Sha512Update(&context, message, messageLength);
    }
    Sha512Final(&context, k);
    ScReduce(k);

    GeP2 R;
    GeDoubleScalarMultVartime(R, k, minusA, signature + 32);
    unsigned char check[32];
    GeToBytes(check, R);

    unsigned char difference = 0;
    for (int i = 0; i < 32; ++i)
    {
        difference |= check[i] ^ signature[i];
    }
    return difference == 0 ? 1 : 0;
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
    unsigned char e[32];
    std::memcpy(e, privateKey, 32);
    Clamp(e);

    // Montgomery u = (1 + y) / (1 - y); y = 1 inverts zero, which gives u = 0.
    const Fe y = FeFromBytes(publicKey);
    const Fe one = FeOne();
    const Fe x1 = FeMul(FeAdd(one, y), FeInvert(FeSub(one, y)));

    Fe x2 = FeOne();
    Fe z2 = FeZero();
    Fe x3 = x1;
    Fe z3 = FeOne();
    unsigned int swap = 0;
    for (int pos = 254; pos >= 0; --pos)
    {
        const unsigned int b = (e[pos / 8] >> (pos & 7)) & 1;
        swap ^= b;
        FeCSwap(x2, x3, swap);
        FeCSwap(z2, z3, swap);
        swap = b;

        Fe tmp0 = FeSub(x3, z3);
        Fe tmp1 = FeSub(x2, z2);
        x2 = FeAdd(x2, z2);
        z2 = FeAdd(x3, z3);
        z3 = FeMul(tmp0, x2);
        z2 = FeMul(z2, tmp1);
        tmp0 = FeSq(tmp1);
        tmp1 = FeSq(x2);
        x3 = FeAdd(z3, z2);
        z2 = FeSub(z3, z2);
        x2 = FeMul(tmp1, tmp0);
        tmp1 = FeSub(tmp1, tmp0);
        z2 = FeSq(z2);
        z3 = FeMul121666(tmp1);
        x3 = FeSq(x3);
        tmp0 = FeAdd(tmp0, z3);
        z3 = FeMul(x1, z2);
        z2 = FeMul(tmp1, tmp0);
    }
    FeCSwap(x2, x3, swap);
    FeCSwap(z2, z3, swap);

    FeToBytes(sharedSecret, FeMul(x2, FeInvert(z2)));
}
