#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Small helpers shared by the hash and signature tests: hex text, byte files and
// the openssl command line that the results are checked against.
namespace CryptoTest
{
inline std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string ToHex(const void* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string hex;
    for (size_t i = 0; i < size; ++i)
    {
        hex.push_back(kDigits[p[i] >> 4]);
        hex.push_back(kDigits[p[i] & 15]);
    }
    return hex;
}

inline const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

inline std::string RandomBytes(std::mt19937_64& random, size_t size)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
    {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a command of the test's own making (fixed words and temporary paths) and
// returns its standard output; exitCode receives its status.
inline std::string RunCommand(const std::string& command, int& exitCode)
{
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
    {
        exitCode = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    {
        output.append(buffer, n);
    }
    exitCode = pclose(pipe);
    return output;
}

inline std::string Quote(const std::filesystem::path& path)
{
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    return "'" + path.string() + "'";
#pragma GCC diagnostic pop
}

inline bool OpenSslAvailable()
{
    int code = 0;
    RunCommand("openssl version", code);
    return code == 0;
}
// Digests of a batch of messages by `openssl dgst`, in the batch's order.
inline std::vector<std::string> OpenSslDigests(const std::string& algorithm,
                                               const std::vector<std::string>& messages,
                                               const std::filesystem::path& folder)
{
    std::string command = "openssl dgst -" + algorithm + " -r";
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const auto path = folder / ("message" + std::to_string(i) + ".bin");
        WriteFile(path, messages[i]);
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        command += " " + Quote(path);
#pragma GCC diagnostic pop
    }
    int code = 0;
    std::istringstream lines(RunCommand(command, code));
    std::vector<std::string> digests;
    std::string line;
    while (std::getline(lines, line))
    {
        digests.push_back(line.substr(0, line.find(' ')));
    }
    return digests;
}
} // namespace CryptoTest

// The cross-checks need the openssl command (scripts/install-deps.sh installs it).
#define REQUIRE_OPENSSL()                                                                          \
    do                                                                                             \
    {                                                                                              \
        if (!CryptoTest::OpenSslAvailable())                                                       \
        {                                                                                          \
            FAIL() << "the openssl command is missing: run scripts/install-deps.sh";               \
        }                                                                                          \
    } while (0)
