#include "statesync/RecordedStreams.h"

#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/IStateProcessor.h"
#include "statesync/StateProcessorRegister.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace StateSync
{
namespace
{
constexpr size_t k_recordHeader = sizeof(double) + sizeof(int32_t);
constexpr int32_t k_maxFrameBytes = int32_t(RecordedAudioFrame::k_samples * sizeof(int16_t));

size_t BytesLeft(const Qe::FileHandle& stream)
{
    const size_t size = stream.GetSize();
    const size_t position = stream.Tell();
    return position < size ? size - position : 0;
}

template <typename T> bool ReadValue(const Qe::FileHandle& stream, T& value)
{
    size_t count = 0;
    return stream.Read(reinterpret_cast<char*>(&value), sizeof(T), &count) && count == sizeof(T);
}

// Walks the records of a stream from its start; `messages` walks the bytes of one record
// and returns why it stopped early, if it did.
Ve::Status WalkRecords(const Qe::FileHandle& stream,
                       const std::function<Ve::Status(const Qe::FileHandle&)>& messages)
{
    if (!stream.Valid())
        return Ve::Status::Error("No recorded stream");
    stream.Seek(0);
    Ve::Status first;
    std::vector<char> bytes;
    while (BytesLeft(stream) > 0)
    {
        double time = 0.0;
        int32_t length = 0;
        if (BytesLeft(stream) < k_recordHeader || !ReadValue(stream, time) ||
            !ReadValue(stream, length))
            return Ve::Status::Error("The recording ends inside a record's header");
        if (length < 0 || size_t(length) > BytesLeft(stream))
            return Ve::Status::Error("A record of " + std::to_string(length) +
                                     " bytes runs past the recording's end");
        bytes.resize(size_t(length));
        size_t count = 0;
        if (length > 0 &&
            (!stream.Read(bytes.data(), bytes.size(), &count) || count != bytes.size()))
            return Ve::Status::Error("The recording ends inside a record");
        if (!std::isfinite(time))
        {
            if (first.IsOk())
                first = Ve::Status::Error("A record's time is not a finite number");
            continue;
        }
        // The record's own bytes only: a damaged message cannot read into the next record.
        Qe::FileHandle record(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), "");
        Ve::Status status = messages(record);
        if (!status && first.IsOk())
            first = status;
    }
    return first;
}

Ve::Status ApplyMessages(const Qe::FileHandle& record, WorldState& target)
{
    Ve::Status first;
    while (BytesLeft(record) > 0)
    {
        Ve::Status status = StateProcessorRegister::ProcessState(&target, record, false);
        if (!StateProcessorRegister::CanContinue(status))
            return status;
        if (!status && first.IsOk())
            first = status;
    }
    return first;
}

// One voice message of slot 0 after its code and slot.
Ve::Status ReadOwnFrame(const Qe::FileHandle& record, std::vector<RecordedAudioFrame>& frames)
{
    double time = 0.0;
    int32_t length = 0;
    if (!ReadValue(record, time) || !ReadValue(record, length))
        return Ve::Status::Error("State 400: the body ends early");
    if (length < 0 || size_t(length) > BytesLeft(record))
        return Ve::Status::Error("State 400: a frame of " + std::to_string(length) +
                                 " bytes does not fit the bytes left");
    if (length > k_maxFrameBytes || !std::isfinite(time))
    {
        record.Seek(record.Tell() + size_t(length));
        return Ve::Status::Error("State 400: a frame longer than 2708 bytes or without a time",
                                 StateProcessorRegister::k_valueDropped);
    }
    RecordedAudioFrame frame;
    size_t count = 0;
    if (length > 0 &&
        (!record.Read(reinterpret_cast<char*>(frame.samples.data()), size_t(length), &count) ||
         count != size_t(length)))
        return Ve::Status::Error("State 400: the body ends early");
    frame.timestamp = time;
    frames.push_back(frame);
    return Ve::Status::Ok();
}

Ve::Status CollectMessages(const Qe::FileHandle& record, WorldState& sink,
                           std::vector<RecordedAudioFrame>& frames)
{
    Ve::Status first;
    while (BytesLeft(record) > 0)
    {
        const size_t start = record.Tell();
        int32_t code = 0;
        int32_t slot = -1;
        Ve::Status status;
        if (ReadValue(record, code) && code == IStateProcessor::UserAudioBuffer &&
            ReadValue(record, slot) && slot == 0)
        {
            status = ReadOwnFrame(record, frames);
        }
        else
        {
            record.Seek(start);
            status = StateProcessorRegister::ProcessState(&sink, record, false);
        }
        if (!StateProcessorRegister::CanContinue(status))
            return status;
        if (!status && first.IsOk())
            first = status;
    }
    return first;
}
} // namespace

Ve::Status ApplyRecordedStream(const Qe::FileHandle& stream, WorldState& target)
{
    if (!target.GetFieldData())
        return Ve::Status::Error("No world state to apply the recording to");
    return WalkRecords(stream, [&target](const Qe::FileHandle& record)
                       { return ApplyMessages(record, target); });
}

RecordedAudio CollectRecordedAudio(const std::vector<Qe::FileHandle>& recording)
{
    RecordedAudio audio;
    WorldState sink;
    for (const Qe::FileHandle& stream : recording)
    {
        sink.Reset();
        Ve::Status status = WalkRecords(stream, [&](const Qe::FileHandle& record)
                                        { return CollectMessages(record, sink, audio.frames); });
        if (!status && audio.fault.IsOk())
            audio.fault = status;
    }
    return audio;
}
} // namespace StateSync
