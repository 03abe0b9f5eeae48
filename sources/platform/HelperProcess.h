#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Runs a helper program of the engine as a separate process, so that a crash or
// an endless loop in it (a fragile third-party decoder fed hostile data) cannot
// take this process down. The helper gets its input as file descriptor 3, writes
// its output into descriptor 4 (a buffer of the size the caller gives) and a
// failure's reason into descriptor 5; the Helper* functions below are its side
// of that. It ends with exit code 0 when it succeeded and kHelperFailed when it
// failed; any other end counts as a crash.
namespace Platform
{
enum class HelperOutcome
{
    Succeeded, // output holds what the helper wrote
    Failed,    // the helper said why in message
    Crashed,   // a signal, an abort, or an exit code it does not use
    TimedOut,  // it did not end in time and was killed
    NotStarted // the program could not be started
};

constexpr int kHelperFailed = 3;

// Runs `program` with `arguments`, waits at most `timeout`. On success the
// first outputBytes of the helper's output are copied to `output` (bytes it did
// not write are zero).
HelperOutcome RunHelperProcess(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments, const uint8_t* input,
                               size_t inputBytes, uint8_t* output, size_t outputBytes,
                               std::chrono::milliseconds timeout, std::string& message);

// In the helper program.
bool ReadHelperInput(std::vector<uint8_t>& input);
// At `offset` of the output; false when it does not fit or cannot be written.
bool WriteHelperOutput(const uint8_t* data, size_t bytes, size_t offset = 0);
void WriteHelperMessage(const std::string& message);
} // namespace Platform
