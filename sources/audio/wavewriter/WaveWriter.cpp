#include "audio/wavewriter/WaveWriter.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "statesync/WorldState.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <stdexcept>

static_assert(std::endian::native == std::endian::little,
              "wave files hold little-endian samples, written as they lie in memory");

namespace
{
void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// The user's audio block in a recorded packet.
constexpr int32_t kUserAudioBufferCode = 400;

// A value of the stream at its position; false when the stream ends before it.
template <typename T> bool ReadValue(const Qe::FileHandle& stream, size_t end, T& value)
{
    size_t count = 0;
    if (stream.Tell() + sizeof(T) > end ||
        !stream.Read(reinterpret_cast<char*>(&value), sizeof(T), &count) || count != sizeof(T))
        return false;
    return true;
}

std::array<uint8_t, WaveWriter::kHeaderBytes> WaveHeader(uint32_t dataBytes)
{
    std::array<uint8_t, WaveWriter::kHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    PutU32(&h[4], dataBytes + 36);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    PutU32(&h[16], 16);
    PutU16(&h[20], 1);
    PutU16(&h[22], 1);
    PutU32(&h[24], 12000);
    PutU32(&h[28], 24000);
    PutU16(&h[32], 2);
    PutU16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    PutU32(&h[40], dataBytes);
    return h;
}
} // namespace

WaveWriter::WaveWriter() = default;

void WaveWriter::Clear()
{
    m_blocks.clear();
}

void WaveWriter::Append(const void* bytes, int byteCount)
{
    AudioScene::AudioBuffer& block = m_blocks.emplace_back();
    if (bytes && byteCount > 0)
        std::memcpy(block.buffer, bytes, size_t(std::min(byteCount, kBlockBytes)));
}

void WaveWriter::SetPath(const std::wstring& path, Qe::Location::Type root)
{
    m_path = std::filesystem::path(path).replace_extension(L".wav").wstring();
    m_root = root;
}

bool WaveWriter::Write()
{
    if (m_blocks.empty())
    {
        VE_LOG_WARNING("WaveWriter has no data to write");
        return false;
    }
    const uint32_t dataBytes = uint32_t(m_blocks.size() * size_t(kBlockBytes));
    Qe::FileHandle file;
    try
    {
        file =
            Qe::FileSystem::OpenFile(std::filesystem::path(m_path), Qe::IFile::FILE_WRITE, m_root);
    }
    catch (const std::exception&)
    {
        file = Qe::FileHandle();
    }
    if (!file.Valid())
    {
        VE_LOG_WARNING("Wave file could not be opened for writing");
        return false;
    }
    const auto header = WaveHeader(dataBytes);
    bool written = file.Write(reinterpret_cast<const char*>(header.data()), header.size());
    for (const AudioScene::AudioBuffer& block : m_blocks)
        written = written && file.Write(reinterpret_cast<const char*>(block.buffer), kBlockBytes);
    file.Close();
    if (!written)
        VE_LOG_WARNING("Wave file could not be written whole");
    return written;
}

bool WaveWriter::ExtractRecordedAudio(const std::vector<Qe::FileHandle>& recording,
                                      const std::wstring& path, Qe::Location::Type root,
                                      const StateMessageStep& step)
{
    Clear();
    SetPath(path, root);
    StateSync::WorldState world;
    for (const Qe::FileHandle& recorded : recording)
    {
        if (!recorded.Valid())
            continue;
        Qe::FileHandle stream = recorded;
        world.Reset();
        const size_t size = stream.GetSize();
        stream.Seek(0);
        while (stream.Tell() < size)
        {
            double time = 0.0;
            int32_t length = 0;
            if (!ReadValue(stream, size, time) || !ReadValue(stream, size, length) || length < 0 ||
                size_t(length) > size - stream.Tell())
            {
                VE_LOG_WARNING(
                    "A recorded stream ends inside a packet; the rest of it is left out");
                break;
            }
            const size_t end = stream.Tell() + size_t(length);
            ExtractPacket(stream, end, world, step);
            stream.Seek(end);
        }
    }
    return Write();
}

void WaveWriter::ExtractPacket(Qe::FileHandle& stream, size_t end, StateSync::WorldState& world,
                               const StateMessageStep& step)
{
    while (stream.Tell() < end)
    {
        const size_t at = stream.Tell();
        int32_t code = 0;
        int32_t slot = -1;
        if (!ReadValue(stream, end, code))
            break;
        if (code == kUserAudioBufferCode && ReadValue(stream, end, slot) && slot == 0)
        {
            AudioScene::AudioBuffer block;
            int32_t bytes = 0;
            if (!ReadValue(stream, end, block.timestamp) || !ReadValue(stream, end, bytes) ||
                bytes < 0 || bytes > kBlockBytes || size_t(bytes) > end - stream.Tell())
            {
                VE_LOG_WARNING("A recorded audio block does not fit its packet; the rest of the "
                               "packet is left out");
                return;
            }
            size_t count = 0;
            stream.Read(reinterpret_cast<char*>(block.buffer), size_t(bytes), &count);
            m_blocks.push_back(block);
            continue;
        }
        stream.Seek(at);
        bool stepped = false;
        try
        {
            stepped = step && step(world, stream);
        }
        catch (const std::exception&)
        {
            stepped = false;
        }
        if (!stepped || stream.Tell() <= at || stream.Tell() > end)
        {
            VE_LOG_WARNING("A recorded state message (code %d) could not be read; the rest of its "
                           "packet is left out",
                           int(code));
            return;
        }
    }
}
