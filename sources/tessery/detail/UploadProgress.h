#pragma once
#include <cstdint>
#include <optional>

namespace Tessery
{
// The progress bar of an upload moves on every 101st of libcurl's progress calls (they
// come far more often than a bar can be redrawn): the fraction sent then, when both counts
// are known. Reset before each transfer.
class UploadProgress
{
public:
    static constexpr int kCallsBetweenUpdates = 100;

    void Reset() { m_calls = 0; }
    // One progress call with libcurl's upload counts.
    std::optional<float> OnCall(int64_t total, int64_t sent);

private:
    int m_calls = 0;
};
} // namespace Tessery
