#pragma once
#include "common/VeApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Walks the records a recording client writes (an f64 time, an i32 byte count and that
// many bytes of back-to-back state messages).
namespace Multiplayer
{
struct RecordedMessage
{
    double time = 0.0;
    int32_t code = 0;
    std::vector<uint8_t> bytes; // code and body
};
// Every message of every record, in order; a record that cannot be walked ends the list.
VE_API std::vector<RecordedMessage> ReadRecordedMessages(const uint8_t* data, size_t size);
} // namespace Multiplayer
