// Throughput of the fingerprint hash and of signature checks.
#include "qeframework/qecrypto/Ed25519.h"
#include "qeframework/qecrypto/SHA256.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

void Sha256Bench(benchmark::State& state)
{
    std::vector<unsigned char> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i)
    {
        data[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    for (auto _ : state)
    {
        SHA256 hasher;
        hasher.init();
        hasher.update(data.data(), static_cast<uint32_t>(data.size()));
        unsigned char digest[SHA256::DIGEST_SIZE];
        hasher.final(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Sha256Bench)->Arg(64)->Arg(1024)->Arg(16384)->Arg(1 << 20);

// RFC 8032 "TEST 3": a two-byte message, so the time is the curve arithmetic.
void Ed25519VerifyBench(benchmark::State& state)
{
    const std::string key =
        FromHex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025");
    const std::string message = FromHex("af82");
    const std::string signature =
        FromHex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
                "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");
    if (Ed25519Verify(signature, message, key) != 1)
    {
        state.SkipWithError("the test vector does not verify");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Ed25519Verify(signature, message, key));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(message.size()));
}
BENCHMARK(Ed25519VerifyBench);

void Ed25519CreateKeyPairBench(benchmark::State& state)
{
    unsigned char seed[32] = {1, 2, 3};
    unsigned char publicKey[32];
    unsigned char privateKey[64];
    for (auto _ : state)
    {
        Ed25519CreateKeyPair(publicKey, privateKey, seed);
        benchmark::DoNotOptimize(publicKey);
        seed[0]++;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(Ed25519CreateKeyPairBench);
} // namespace
