#include "multiplayer/bdelta/BDelta.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes B(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int v : values)
        bytes.push_back(static_cast<unsigned char>(v));
    return bytes;
}

struct Applied
{
    int code;
    Bytes data;
};

Bytes Create(const Bytes& a, const Bytes& b)
{
    void* patch = nullptr;
    size_t size = 0;
    EXPECT_EQ(bdelta_create_patch(a.data(), a.size(), b.data(), b.size(), &patch, &size), 0);
    const auto* p = static_cast<const unsigned char*>(patch);
    EXPECT_EQ(p[size], 0) << "the buffer ends in an uncounted zero byte";
    Bytes out(p, p + size);
    std::free(patch);
    return out;
}

Applied Apply(const Bytes& a, const Bytes& patch)
{
    void* out = reinterpret_cast<void*>(1);
    size_t size = 7;
    const int code =
        bdelta_apply_patch(a.data(), a.size(), patch.data(), patch.size(), &out, &size);
    Applied result{code, {}};
    if (code == 0)
    {
        const auto* p = static_cast<const unsigned char*>(out);
        EXPECT_EQ(p[size], 0);
        result.data.assign(p, p + size);
        std::free(out);
    }
    else
    {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 0u);
    }
    return result;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(BDelta, MakesThePatchesOfTheRules)
{
    Bytes insert70000 = B({0x0B, 0x0F, 0x01, 0x11, 0x70});
    Bytes long70000(70000, 0x55);
    insert70000.insert(insert70000.end(), long70000.begin(), long70000.end());
    Bytes copy256 = B({0x0B, 0x09, 0x01, 0x00, 0x03, 0x77});
    Bytes old256(256, 0x41);
    Bytes new257 = old256;
    new257.push_back(0x77);
    const Bytes eight = B({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
    const struct
    {
        const char* what;
        Bytes old, now, patch;
    } cases[] = {
        {"equal strings: one copy", B({0x61, 0x62, 0x63}), B({0x61, 0x62, 0x63}),
         B({0x0B, 0x05, 0x03})},
        {"equal one byte: copy and kind byte longer than new", B({0x00}), B({0x00}),
         B({0x0A, 0x00})},
        {"equal two bytes: three-byte copy longer than new", B({0x61, 0x62}), B({0x61, 0x62}),
         B({0x0A, 0x61, 0x62})},
        {"new empty", B({0x61, 0x62, 0x63}), {}, B({0x0A})},
        {"operations longer than new", {}, B({0x78, 0x79}), B({0x0A, 0x78, 0x79})},
        {"copy of 256, insert of 1", old256, new257, copy256},
        {"one byte changed: operations longer than new", B({'a', 'b', 'c', 'd'}),
         B({'a', 'x', 'c', 'd'}), B({0x0A, 'a', 'x', 'c', 'd'})},
        {"one byte changed: copy, skip, insert, copy", eight,
         B({'a', 'b', 'X', 'd', 'e', 'f', 'g', 'h'}),
         B({0x0B, 0x05, 0x02, 0x02, 0x03, 'X', 0x05, 0x05})},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Create(c.old, c.now), c.patch) << c.what;
        const Applied back = Apply(c.old, c.patch);
        EXPECT_EQ(back.code, 0) << c.what;
        EXPECT_EQ(back.data, c.now) << c.what;
    }
    const Applied big = Apply({}, insert70000);
    EXPECT_EQ(big.code, 0);
    EXPECT_EQ(big.data, long70000);
}

TEST(BDelta, RefusesPatchesThatDoNotFit)
{
    const Bytes three = B({1, 2, 3});
    const struct
    {
        const char* what;
        Bytes old, patch;
        int code;
    } cases[] = {
        {"empty patch", three, {}, 2},
        {"unknown kind", three, B({0x0C}), 2},
        {"copy past old", three, B({0x0B, 0x05, 0x04}), 3},
        {"skip past old", three, B({0x0B, 0x06, 0x04}), 3},
        {"operation byte with op 0", three, B({0x0B, 0x04, 0x01}), 2},
        {"operation byte of 20", three, B({0x0B, 0x14}), 2},
        {"length bytes missing", three, B({0x0B, 0x09, 0x01}), 2},
        {"insert bytes missing", three, B({0x0B, 0x07, 0x05, 0x61}), 2},
        {"four length bytes claiming 4 GB", three, B({0x0B, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0x61}),
         2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Apply(c.old, c.patch).code, c.code) << c.what;

    // A trailing skip ends the operations; bytes of old after the last copy are ignored.
    EXPECT_EQ(Apply(three, B({0x0B, 0x02})).data, Bytes());
    EXPECT_EQ(Apply(three, B({0x0B, 0x01})).data, B({1}));
    EXPECT_EQ(Apply(three, B({0x0A})).data, Bytes());
}

TEST(BDelta, AgreesWithTheReferenceOfTheRules)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "bdelta_reference.py").string());
    ASSERT_TRUE(reference.Written()) << reference.File("python.log");
    int cases = 0;
    for (;; ++cases)
    {
        const std::string stem = reference.File(std::to_string(cases));
        if (!std::ifstream(stem + ".old"))
            break;
        const Bytes a = ReadFile(stem + ".old");
        const Bytes b = ReadFile(stem + ".new");
        const Bytes patch = ReadFile(stem + ".patch");
        EXPECT_EQ(Create(a, b), patch) << "case " << cases;
        const Applied back = Apply(a, patch);
        EXPECT_EQ(back.code, 0) << "case " << cases;
        EXPECT_EQ(back.data, b) << "case " << cases;
    }
    EXPECT_GE(cases, 20);
}

TEST(BDelta, RoundTripsRandomAndAdversarialPairs)
{
    std::mt19937 rng(38);
    auto random = [&](size_t n, int symbols)
    {
        Bytes bytes(n);
        for (auto& v : bytes)
            v = static_cast<unsigned char>(rng() % unsigned(symbols));
        return bytes;
    };
    std::vector<std::pair<Bytes, Bytes>> pairs = {
        {random(1500, 256), random(1500, 256)}, // nothing in common
        {random(2000, 2), random(2000, 2)},     // two symbols: ambiguous snakes everywhere
        {Bytes(2000, 0), Bytes(2000, 0xFF)},
        {random(100000, 256), {}},
    };
    Bytes base = random(8210, 256);
    for (int edits : {1, 10, 80})
    {
        Bytes changed = base;
        for (int i = 0; i < edits; ++i)
        {
            const size_t at = rng() % changed.size();
            if (i % 3 == 0)
                changed[at] ^= 0x5A;
            else if (i % 3 == 1)
                changed.erase(changed.begin() + long(at));
            else
                changed.insert(changed.begin() + long(at), 3, 0x42);
        }
        pairs.emplace_back(base, changed);
        pairs.emplace_back(changed, base);
    }
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const Bytes patch = Create(pairs[i].first, pairs[i].second);
        EXPECT_LE(patch.size(), pairs[i].second.size() + 1) << i;
        const Applied back = Apply(pairs[i].first, patch);
        EXPECT_EQ(back.code, 0) << i;
        EXPECT_TRUE(back.data == pairs[i].second) << i;
    }
}

TEST(BDelta, OutputsMayBeAbsent)
{
    const Bytes a = B({1, 2, 3}), b = B({1, 2, 4});
    size_t size = 0;
    EXPECT_EQ(bdelta_create_patch(a.data(), a.size(), b.data(), b.size(), nullptr, &size), 0);
    EXPECT_EQ(size, 4u) << "the patch 0A 01 02 04 is freed, its size returned";
    void* out = nullptr;
    EXPECT_EQ(bdelta_apply_patch(a.data(), a.size(), "\x0b\x05\x03", 3, &out, nullptr), 0);
    ASSERT_NE(out, nullptr);
    std::free(out);
}
