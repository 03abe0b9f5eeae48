#include "qeframework/qecrypto/Ed25519.h"

#include "CryptoTestSupport.h"
#include "qeframework/qecrypto/detail/Sha512.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

using namespace CryptoTest;

namespace
{
struct Vector
{
    const char* name;
    std::string seed;
    std::string publicKey;
    std::string message;
    std::string signature;
};

// RFC 8032, section 7.1.
const std::vector<Vector>& RfcVectors()
{
    static const std::vector<Vector> vectors = {
        {"TEST 1", FromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"),
         FromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), "",
         FromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                 "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")},
        {"TEST 2", FromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"),
         FromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"), FromHex("72"),
         FromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                 "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
        {"TEST 3", FromHex("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7"),
         FromHex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"),
         FromHex("af82"),
         FromHex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
                 "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a")},
        {"TEST 1024", FromHex("f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5"),
         FromHex("278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e"),
         FromHex("08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98"
                 "fa6e264bf09efe12ee50f8f54e9f77b1e355f6c50544e23fb1433ddf73be84d8"
                 "79de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d"
                 "658675fc6ea534e0810a4432826bf58c941efb65d57a338bbd2e26640f89ffbc"
                 "1a858efcb8550ee3a5e1998bd177e93a7363c344fe6b199ee5d02e82d522c4fe"
                 "ba15452f80288a821a579116ec6dad2b3b310da903401aa62100ab5d1a36553e"
                 "06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbef"
                 "efd75499da96bd68a8a97b928a8bbc103b6621fcde2beca1231d206be6cd9ec7"
                 "aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed1"
                 "85ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5d0532ed8a5aa3fb2"
                 "d17ba70eb6248e594e1a2297acbbb39d502f1a8c6eb6f1ce22b3de1a1f40cc24"
                 "554119a831a9aad6079cad88425de6bde1a9187ebb6092cf67bf2b13fd65f270"
                 "88d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc"
                 "2732e69485bbc9c90bfbd62481d9089beccf80cfe2df16a2cf65bd92dd597b07"
                 "07e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128ba"
                 "b27af87a71314f318c782b23ebfe808b82b0ce26401d2e22f04d83d1255dc51a"
                 "ddd3b75a2b1ae0784504df543af8969be3ea7082ff7fc9888c144da2af58429e"
                 "c96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca495e056a9b47acdb7"
                 "51fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c"
                 "42f58c30c04aafdb038dda0847dd988dcda6f3bfd15c4b4c4525004aa06eeff8"
                 "ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34df"
                 "f7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903b68401adebf5a7e08"
                 "d78ff4ef5d63653a65040cf9bfd4aca7984a74d37145986780fc0b16ac451649"
                 "de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a3ca8e1b939ae49e4"
                 "88acba6b965610b5480109c8b17b80e1b7b750dfc7598d5d5011fd2dcc5600a3"
                 "2ef5b52a1ecc820e308aa342721aac0943bf6686b64b2579376504ccc493d97e"
                 "6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5f"
                 "b93246f6b1116398a346f1a641f3b041e989f7914f90cc2c7fff357876e506b5"
                 "0d334ba77c225bc307ba537152f3f1610e4eafe595f6d9d90d11faa933a15ef1"
                 "369546868a7f3a45a96768d40fd9d03412c091c6315cf4fde7cb68606937380d"
                 "b2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c"
                 "0618983f8741c5ef68d3a101e8a3b8cac60c905c15fc910840b94c00a0b9d0"),
         FromHex("0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350"
                 "aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30a6ac00a9704a188a03")},
        {"TEST SHA(abc)",
         FromHex("833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42"),
         FromHex("ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf"),
         FromHex("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                 "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"),
         FromHex("dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
                 "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704")},
    };
    return vectors;
}

int Verify(const std::string& signature, const std::string& message, const std::string& key)
{
    return Ed25519Verify(Bytes(signature), Bytes(message), message.size(), Bytes(key));
}

// The group order L, little-endian.
const std::string& GroupOrder()
{
    static const std::string order =
        FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    return order;
}

// a + b over 32 little-endian bytes (no carry out expected).
std::string Add256(const std::string& a, const std::string& b)
{
    std::string sum(32, '\0');
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i)
    {
        carry += static_cast<unsigned char>(a[i]) + static_cast<unsigned char>(b[i]);
        sum[i] = static_cast<char>(carry & 0xFF);
        carry >>= 8;
    }
    return sum;
}

struct KeyPair
{
    std::string publicKey = std::string(32, '\0');
    std::string privateKey = std::string(64, '\0');
};

KeyPair MakeKeyPair(const std::string& seed)
{
    KeyPair pair;
    Ed25519CreateKeyPair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                         reinterpret_cast<unsigned char*>(pair.privateKey.data()), Bytes(seed));
    return pair;
}

std::string Exchange(const std::string& publicKey, const std::string& privateKey)
{
    std::string secret(32, '\0');
    Ed25519KeyExchange(reinterpret_cast<unsigned char*>(secret.data()), Bytes(publicKey),
                       Bytes(privateKey));
    return secret;
}

// DER wrappings of raw keys, as openssl reads them (RFC 8410).
const std::string kEd25519PrivatePrefix = FromHex("302e020100300506032b657004220420");
const std::string kX25519PrivatePrefix = FromHex("302e020100300506032b656e04220420");
} // namespace

TEST(Ed25519, RfcVectorsGiveTheirKeysAndVerify)
{
    for (const Vector& v : RfcVectors())
    {
        SCOPED_TRACE(v.name);
        const KeyPair pair = MakeKeyPair(v.seed);
        EXPECT_EQ(ToHex(pair.publicKey.data(), 32), ToHex(v.publicKey.data(), 32));

        // The private key is SHA-512 of the seed with only the first half clamped.
        unsigned char hash[64];
        Sha512(Bytes(v.seed), 32, hash);
        hash[0] &= 248;
        hash[31] = static_cast<unsigned char>((hash[31] & 63) | 64);
        EXPECT_EQ(ToHex(pair.privateKey.data(), 64), ToHex(hash, 64));
        EXPECT_EQ(MakeKeyPair(v.seed).privateKey, pair.privateKey);

        EXPECT_EQ(Verify(v.signature, v.message, v.publicKey), 1);
        EXPECT_EQ(Ed25519Verify(v.signature, v.message, v.publicKey), 1);
    }
}

TEST(Ed25519, AnyFlippedBitIsRefused)
{
    for (const Vector& v : RfcVectors())
    {
        SCOPED_TRACE(v.name);
        // Every bit of short messages; the first and last bytes of long ones.
        std::vector<size_t> bits;
        for (size_t bit = 0; bit < v.message.size() * 8; ++bit)
        {
            if (v.message.size() <= 2 || bit < 8 || bit >= v.message.size() * 8 - 8)
            {
                bits.push_back(bit);
            }
        }
        for (size_t bit : bits)
        {
            std::string message = v.message;
            message[bit / 8] = static_cast<char>(message[bit / 8] ^ (1 << (bit % 8)));
            EXPECT_EQ(Verify(v.signature, message, v.publicKey), 0) << "message bit " << bit;
        }
        // One bit of every byte of the signature and the key, at varying places.
        for (size_t byte = 0; byte < 64; ++byte)
        {
            std::string signature = v.signature;
            signature[byte] = static_cast<char>(signature[byte] ^ (1 << (byte % 8)));
            EXPECT_EQ(Verify(signature, v.message, v.publicKey), 0) << "signature byte " << byte;
        }
        for (size_t byte = 0; byte < 32; ++byte)
        {
            std::string key = v.publicKey;
            key[byte] = static_cast<char>(key[byte] ^ (1 << ((byte + 3) % 8)));
            EXPECT_EQ(Verify(v.signature, v.message, key), 0) << "key byte " << byte;
        }
        // A message that is one byte longer or shorter.
        EXPECT_EQ(Verify(v.signature, v.message + '\0', v.publicKey), 0);
        if (!v.message.empty())
        {
            EXPECT_EQ(Verify(v.signature, v.message.substr(1), v.publicKey), 0);
        }
    }
}

TEST(Ed25519, MalformedSignaturesAndKeysGiveZero)
{
    const Vector& v = RfcVectors()[2];
    const std::string& sig = v.signature;
    const std::string& key = v.publicKey;

    // S of 2^253 or more is refused by its top bits alone.
    for (unsigned char top : {0x20, 0x40, 0x80, 0xE0})
    {
        std::string bad = sig;
        bad[63] = static_cast<char>(bad[63] | top);
        EXPECT_EQ(Verify(bad, v.message, key), 0) << int(top);
    }
    // y = 2 has no x on the curve.
    std::string notAPoint(32, '\0');
    notAPoint[0] = 2;
    EXPECT_EQ(Verify(sig, v.message, notAPoint), 0);
    // Zero signature, all-ones key.
    EXPECT_EQ(Verify(std::string(64, '\0'), v.message, key), 0);
    EXPECT_EQ(Verify(sig, v.message, std::string(32, '\xff')), 0);

    // Byte strings of the wrong length.
    EXPECT_EQ(Ed25519Verify(sig.substr(0, 63), v.message, key), 0);
    EXPECT_EQ(Ed25519Verify(sig + '\0', v.message, key), 0);
    EXPECT_EQ(Ed25519Verify(std::string(), v.message, key), 0);
    EXPECT_EQ(Ed25519Verify(sig, v.message, key.substr(0, 31)), 0);
    EXPECT_EQ(Ed25519Verify(sig, v.message, key + '\0'), 0);
    EXPECT_EQ(Ed25519Verify(sig, v.message, std::string()), 0);
}

// A scalar of the group order or above is refused (RFC 8032): S + L would
// otherwise be a second valid spelling of the same signature.
TEST(Ed25519, ScalarsFromTheGroupOrderOnAreRefused)
{
    const Vector& v = RfcVectors()[2];
    std::string sPlusL = v.signature;
    const std::string s = Add256(v.signature.substr(32), GroupOrder());
    sPlusL.replace(32, 32, s);
    ASSERT_EQ(static_cast<unsigned char>(sPlusL[63]) & 0xE0, 0);
    EXPECT_EQ(Verify(sPlusL, v.message, v.publicKey), 0);

    std::string sEqualsL = v.signature;
    sEqualsL.replace(32, 32, GroupOrder());
    EXPECT_EQ(Verify(sEqualsL, v.message, v.publicKey), 0);

    // With A and R the neutral point, S = 0 verifies for any message; R is
    // compared by its canonical encoding, so R spelled as y = 1 + p never matches.
    std::string identity(32, '\0');
    identity[0] = 1;
    std::string identityPlusP(32, '\xff');
    identityPlusP[0] = '\xee';
    identityPlusP[31] = '\x7f';
    EXPECT_EQ(Verify(identity + std::string(32, '\0'), "any message", identity), 1);
    EXPECT_EQ(Verify(identityPlusP + std::string(32, '\0'), "any message", identity), 0);
}

TEST(Ed25519, SignaturesMadeByOpenSslVerify)
{
    REQUIRE_OPENSSL();
    VeTest::TempDir dir;
    std::mt19937_64 random(25519);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        const std::string seed = RandomBytes(random, 32);
        const std::string message = RandomBytes(random, random() % 3000);
        const auto keyFile = dir / "key.der";
        const auto pubFile = dir / "pub.der";
        const auto messageFile = dir / "message.bin";
        const auto signatureFile = dir / "signature.bin";
        WriteFile(keyFile, kEd25519PrivatePrefix + seed);
        WriteFile(messageFile, message);

        int code = 0;
        RunCommand("openssl pkey -inform DER -in " + Quote(keyFile) +
                       " -pubout -outform DER -out " + Quote(pubFile),
                   code);
        ASSERT_EQ(code, 0);
        const std::string der = ReadFile(pubFile);
        ASSERT_EQ(der.size(), 44u);
        const std::string opensslPublic = der.substr(12);
        EXPECT_EQ(MakeKeyPair(seed).publicKey, opensslPublic);

        RunCommand("openssl pkeyutl -sign -rawin -keyform DER -inkey " + Quote(keyFile) + " -in " +
                       Quote(messageFile) + " -out " + Quote(signatureFile),
                   code);
        ASSERT_EQ(code, 0);
        const std::string signature = ReadFile(signatureFile);
        ASSERT_EQ(signature.size(), 64u);
        EXPECT_EQ(Verify(signature, message, opensslPublic), 1);
        EXPECT_EQ(Ed25519Verify(signature, message, opensslPublic), 1);

        std::string tampered = message.empty() ? std::string(1, 'x') : message;
        tampered[random() % tampered.size()] ^= static_cast<char>(1 << (random() % 8));
        EXPECT_EQ(Verify(signature, tampered, opensslPublic), 0);
    }
}

// Python's `cryptography` (Debian's python3-cryptography) as the other side: it
// derives the same public and expanded private keys from our seeds, accepts our
// public keys for its signatures, agrees on our X25519 secrets (converting the
// Edwards key by its own integer arithmetic), and its signatures verify here.
TEST(Ed25519, RoundTripWithPythonCryptography)
{
    static const char* const kScript = R"(
import hashlib, sys
from cryptography.hazmat.primitives.asymmetric import ed25519, x25519
from cryptography.hazmat.primitives import serialization

P = 2**255 - 19
raw = dict(encoding=serialization.Encoding.Raw, format=serialization.PublicFormat.Raw)
folder = sys.argv[1]
faults = []
with open(folder + "/ours.txt") as ours, open(folder + "/theirs.txt", "w") as theirs:
    for n, line in enumerate(ours):
        seed, message, public, private, peer, secret = (bytes.fromhex(f) for f in line.rstrip("\n").split(" "))
        key = ed25519.Ed25519PrivateKey.from_private_bytes(seed)
        if key.public_key().public_bytes(**raw) != public:
            faults.append("%d: public key" % n)
        expanded = bytearray(hashlib.sha512(seed).digest())
        expanded[0] &= 248
        expanded[31] = (expanded[31] & 63) | 64
        if bytes(expanded) != private:
            faults.append("%d: private key" % n)
        signature = key.sign(message)
        try:
            ed25519.Ed25519PublicKey.from_public_bytes(public).verify(signature, message)
        except Exception:
            faults.append("%d: our key refused" % n)
        y = int.from_bytes(peer, "little") & ((1 << 255) - 1)
        u = (1 + y) * pow(1 - y, P - 2, P) % P
        agreed = x25519.X25519PrivateKey.from_private_bytes(private[:32]).exchange(
            x25519.X25519PublicKey.from_public_bytes(u.to_bytes(32, "little")))
        if agreed != secret:
            faults.append("%d: shared secret" % n)
        theirs.write(signature.hex() + "\n")
print("\n".join(faults) if faults else "agreed")
)";
    VeTest::TempDir dir;
    WriteFile(dir / "roundtrip.py", kScript);
    std::mt19937_64 random(8032);
    struct Case
    {
        std::string message;
        std::string publicKey;
    };
    std::vector<Case> cases;
    std::string ours;
    for (int round = 0; round < 6; ++round)
    {
        const std::string seed = RandomBytes(random, 32);
        const std::string message = RandomBytes(random, round == 0 ? 0 : random() % 2000);
        const KeyPair pair = MakeKeyPair(seed);
        const KeyPair peer = MakeKeyPair(RandomBytes(random, 32));
        const std::string secret = Exchange(peer.publicKey, pair.privateKey);
        ours += ToHex(seed.data(), 32) + " " + ToHex(message.data(), message.size()) + " " +
                ToHex(pair.publicKey.data(), 32) + " " + ToHex(pair.privateKey.data(), 64) + " " +
                ToHex(peer.publicKey.data(), 32) + " " + ToHex(secret.data(), 32) + "\n";
        cases.push_back({message, pair.publicKey});
    }
    WriteFile(dir / "ours.txt", ours);

    int code = 0;
    const std::string output = RunCommand(
        "timeout 120 python3 " + Quote(dir / "roundtrip.py") + " " + Quote(dir.Path()), code);
    ASSERT_EQ(code, 0) << "Debian's python3-cryptography is needed: run "
                          "scripts/install-deps.sh";
    EXPECT_EQ(output, "agreed\n");

    std::istringstream theirs(ReadFile(dir / "theirs.txt"));
    std::string line;
    size_t n = 0;
    for (; std::getline(theirs, line) && n < cases.size(); ++n)
    {
        SCOPED_TRACE(n);
        const std::string signature = FromHex(line);
        ASSERT_EQ(signature.size(), 64u);
        EXPECT_EQ(Verify(signature, cases[n].message, cases[n].publicKey), 1);
        EXPECT_EQ(Verify(signature, cases[n].message + 'x', cases[n].publicKey), 0);
    }
    EXPECT_EQ(n, cases.size());
}

TEST(Ed25519, KeyExchangeAgreesBothWays)
{
    const auto& vectors = RfcVectors();
    for (size_t i = 0; i < vectors.size(); ++i)
    {
        for (size_t j = i + 1; j < vectors.size(); ++j)
        {
            const KeyPair a = MakeKeyPair(vectors[i].seed);
            const KeyPair b = MakeKeyPair(vectors[j].seed);
            const std::string ab = Exchange(b.publicKey, a.privateKey);
            EXPECT_EQ(ab, Exchange(a.publicKey, b.privateKey)) << i << " with " << j;
            EXPECT_NE(ab, std::string(32, '\0'));
        }
    }
    // Only the first 32 bytes of the private key count.
    const KeyPair a = MakeKeyPair(vectors[0].seed);
    const KeyPair b = MakeKeyPair(vectors[1].seed);
    std::string otherHalf = a.privateKey;
    otherHalf.replace(32, 32, std::string(32, '\x55'));
    EXPECT_EQ(Exchange(b.publicKey, otherHalf), Exchange(b.publicKey, a.privateKey));

    // y = 1 maps to u = 0, whose multiples are all 0; so does y = 1 + p.
    std::string identity(32, '\0');
    identity[0] = 1;
    std::string identityPlusP(32, '\xff');
    identityPlusP[0] = '\xee';
    identityPlusP[31] = '\x7f';
    for (const std::string& key : {identity, identityPlusP})
    {
        std::string secret(32, '\x33');
        Ed25519KeyExchange(reinterpret_cast<unsigned char*>(secret.data()), Bytes(key),
                           Bytes(a.privateKey));
        EXPECT_EQ(secret, std::string(32, '\0'));
    }
}

TEST(Ed25519, KeyExchangeMatchesOpenSslX25519)
{
    REQUIRE_OPENSSL();
    VeTest::TempDir dir;
    std::mt19937_64 random(7748);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        const KeyPair a = MakeKeyPair(RandomBytes(random, 32));
        const KeyPair b = MakeKeyPair(RandomBytes(random, 32));
        // The clamped scalars as X25519 private keys; openssl derives b's u itself.
        WriteFile(dir / "a.der", kX25519PrivatePrefix + a.privateKey.substr(0, 32));
        WriteFile(dir / "b.der", kX25519PrivatePrefix + b.privateKey.substr(0, 32));
        int code = 0;
        RunCommand("openssl pkey -inform DER -in " + Quote(dir / "b.der") +
                       " -pubout -outform DER -out " + Quote(dir / "bpub.der"),
                   code);
        ASSERT_EQ(code, 0);
        RunCommand("openssl pkeyutl -derive -keyform DER -inkey " + Quote(dir / "a.der") +
                       " -peerform DER -peerkey " + Quote(dir / "bpub.der") + " -out " +
                       Quote(dir / "secret.bin"),
                   code);
        ASSERT_EQ(code, 0);
        const std::string expected = ReadFile(dir / "secret.bin");
        ASSERT_EQ(expected.size(), 32u);
        EXPECT_EQ(ToHex(Exchange(b.publicKey, a.privateKey).data(), 32),
                  ToHex(expected.data(), 32));
    }
}

TEST(Ed25519, ThreadsVerifyAtOnce)
{
    std::vector<std::thread> threads;
    std::array<int, 8> results{};
    for (size_t t = 0; t < results.size(); ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                const Vector& v = RfcVectors()[t % RfcVectors().size()];
                int ok = 1;
                for (int i = 0; i < 5; ++i)
                {
                    ok &= Verify(v.signature, v.message, v.publicKey);
                }
                results[t] = ok;
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    for (int r : results)
    {
        EXPECT_EQ(r, 1);
    }
}
