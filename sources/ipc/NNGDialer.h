#pragma once
#include "common/VeApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A script's end of the engine's command channel. Connect until it succeeds, then send
// requests; each call prints the reply lines to the standard output and returns at the end
// marker.
//
//   NNGDialer dialer;
//   while (!dialer.Connect()) { sleep(1); }
//   dialer.SendMessageNNG(4, "");                      // refresh the lists
//   dialer.SendMessageNNG(8, std::string("Hello\0", 6)); // text and its zero
class VE_API NNGDialer
{
public:
    NNGDialer();
    ~NNGDialer();
    NNGDialer(const NNGDialer&) = delete;
    NNGDialer& operator=(const NNGDialer&) = delete;

    bool Connect();
    // The code as 4 little-endian bytes, then the text's bytes (no zero is added).
    int SendMessageNNG(int code, const std::string& text);
    // The bytes as they are: code, text and zero.
    int SendMessageNNG(const char* data, size_t size);

private:
    int SendAndDrain(const void* data, size_t size);

    bool m_valid = false;
    uint32_t m_socket = 0;
};
