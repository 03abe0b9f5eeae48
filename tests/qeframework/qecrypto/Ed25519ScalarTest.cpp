#include "qeframework/qecrypto/detail/Ed25519Scalar.h"

#include "CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace CryptoTest;

namespace
{
using U256 = std::array<uint64_t, 5>; // little-endian words, one spare

const U256 kOrder = {0x5812631a5cf5d3edULL, 0x14def9dea2f79cd6ULL, 0, 0x1000000000000000ULL, 0};

bool AtLeast(const U256& a, const U256& b)
{
    for (int i = 4; i >= 0; --i)
    {
        if (a[i] != b[i])
        {
            return a[i] > b[i];
        }
    }
    return true;
}

void Subtract(U256& a, const U256& b)
{
    unsigned borrow = 0;
    for (int i = 0; i < 5; ++i)
    {
        const uint64_t d = a[i] - b[i] - borrow;
        borrow = (a[i] < b[i] || (a[i] == b[i] && borrow)) ? 1 : 0;
        a[i] = d;
    }
}

// The slow and obvious reduction: one bit at a time, from the top.
std::string ReferenceReduce(const std::string& value)
{
    U256 r{};
    for (int bit = 511; bit >= 0; --bit)
    {
        for (int i = 4; i > 0; --i)
        {
            r[i] = (r[i] << 1) | (r[i - 1] >> 63);
        }
        r[0] = (r[0] << 1) | ((static_cast<unsigned char>(value[bit / 8]) >> (bit % 8)) & 1);
        if (AtLeast(r, kOrder))
        {
            Subtract(r, kOrder);
        }
    }
    std::string out(32, '\0');
    for (int i = 0; i < 32; ++i)
    {
        out[i] = static_cast<char>(r[i / 8] >> (8 * (i % 8)));
    }
    return out;
}

std::string Reduce(std::string value)
{
    Ed25519Detail::ScReduce(reinterpret_cast<unsigned char*>(value.data()));
    return value.substr(0, 32);
}

std::string Wide(const std::string& low32)
{
    return low32 + std::string(32, '\0');
}
} // namespace

TEST(Ed25519Scalar, ReductionMatchesTheBitwiseReference)
{
    const std::string order =
        FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    std::string orderMinusOne = order;
    orderMinusOne[0] = static_cast<char>(0xec);
    std::string orderPlusOne = order;
    orderPlusOne[0] = static_cast<char>(0xee);
    std::string twoTo252(32, '\0');
    twoTo252[31] = 0x10;

    std::vector<std::string> inputs = {
        std::string(64, '\0'),
        std::string(64, '\xff'),
        Wide(order),
        Wide(orderMinusOne),
        Wide(orderPlusOne),
        Wide(twoTo252),
        Wide(std::string(32, '\xff')),
        std::string(32, '\0') + order, // L 2^256
        std::string(63, '\0') + '\x80',
    };
    std::mt19937_64 random(252);
    for (int i = 0; i < 2000; ++i)
    {
        std::string value = RandomBytes(random, 64);
        // Also values with long runs of zero or one bits at the top.
        if (i % 4 == 1)
        {
            value.resize(32 + random() % 32);
            value.resize(64, '\0');
        }
        else if (i % 4 == 2)
        {
            const size_t from = 32 + random() % 32;
            value.replace(from, 64 - from, std::string(64 - from, '\xff'));
        }
        inputs.push_back(value);
    }
    for (const std::string& input : inputs)
    {
        EXPECT_EQ(ToHex(Reduce(input).data(), 32), ToHex(ReferenceReduce(input).data(), 32))
            << ToHex(input.data(), 64);
    }
}
