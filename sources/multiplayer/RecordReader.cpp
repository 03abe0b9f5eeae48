#include "multiplayer/RecordReader.h"

#include "multiplayer/UDPPacketHeader.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldState.h"

#include <memory>

namespace Multiplayer
{
std::vector<RecordedMessage> ReadRecordedMessages(const uint8_t* data, size_t size)
{
    std::vector<RecordedMessage> messages;
    ByteReader reader(data, size);
    // The messages are measured by decoding them into a scratch state.
    StateSync::WorldState scratch;
    scratch.Reset();
    for (;;)
    {
        double time = 0.0;
        int32_t count = 0;
        if (!reader.Get(time) || !reader.Get(count) || count < 0)
            break;
        const uint8_t* bytes = reader.Take(size_t(count));
        if (!bytes)
            break;
        std::vector<uint8_t> record(bytes, bytes + count);
        Qe::FileHandle stream(std::make_unique<MemoryFileNoCopy>(record.data(), record.size()), "");
        while (stream.Tell() + 4 <= record.size())
        {
            const size_t start = stream.Tell();
            RecordedMessage message;
            message.time = time;
            __builtin_memcpy(&message.code, record.data() + start, 4);
            const Ve::Status status = StateProcessorRegister::ProcessState(&scratch, stream, false);
            if (!StateProcessorRegister::CanContinue(status) || stream.Tell() <= start)
                return messages;
            message.bytes.assign(record.data() + start, record.data() + stream.Tell());
            messages.push_back(std::move(message));
        }
    }
    return messages;
}
} // namespace Multiplayer
