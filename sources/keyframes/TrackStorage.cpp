#include "keyframes/TrackStorage.h"

#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateRecord.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr size_t kCameraEntryBytes = 4 + 16 * 4 + 4;

// Little-endian reads from outside bytes, each checked against what is left.
class ByteReader
{
public:
    ByteReader(const void* data, size_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0)
    {
    }
    size_t Left() const { return m_size - m_at; }
    size_t At() const { return m_at; }
    const uint8_t* Here() const { return m_data + m_at; }
    void Skip(size_t bytes) { m_at += bytes; }
    template <typename T> bool Read(T& value)
    {
        if (Left() < sizeof(T))
            return false;
        std::memcpy(&value, m_data + m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

Qe::FileHandle NewBuffer()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
}

std::string Bytes(const Qe::FileHandle& file)
{
    return std::string(file.GetPointerConst(), file.GetSize());
}

void WritePose(QeSerialisation::Serialiser& s, const KeyFramePose& pose)
{
    for (int i = 0; i < 3; ++i)
        s.WriteFloat(pose.position[i]);
    s.WriteFloat(pose.rotation.x);
    s.WriteFloat(pose.rotation.y);
    s.WriteFloat(pose.rotation.z);
    s.WriteFloat(pose.rotation.w);
    s.WriteFloat(pose.scale);
}

bool ReadPose(ByteReader& in, KeyFramePose& pose)
{
    float f[8];
    for (float& each : f)
        if (!in.Read(each) || !std::isfinite(each))
            return false;
    pose.position = glm::vec3(f[0], f[1], f[2]);
    pose.rotation = glm::quat(f[6], f[3], f[4], f[5]);
    pose.scale = f[7];
    return true;
}

// The count of a track: not negative and within what the bytes left can hold.
Ve::Status ReadCount(ByteReader& in, size_t minimumEntry, int32_t& count)
{
    if (!in.Read(count))
        return Ve::Status::Error("the key-frame count is missing");
    if (count < 0)
        return Ve::Status::Error("the key-frame count is negative");
    if (size_t(count) > in.Left() / minimumEntry)
        return Ve::Status::Error("the key-frame count exceeds the stored bytes");
    return Ve::Status::Ok();
}

// Times never decrease (a repeated time keeps the later record); holds and times are not
// negative.
Ve::Status CheckTiming(int32_t time, int32_t hold, int32_t previous, int32_t index)
{
    if (time < 0 || hold < 0)
        return Ve::Status::Error("key frame " + std::to_string(index) +
                                 " has a negative time or hold");
    if (time < previous)
        return Ve::Status::Error("key frame " + std::to_string(index) + " is out of order");
    return Ve::Status::Ok();
}

// The transforms a movie interpolates must be numbers.
bool TransformsAreFinite(const StateSync::WorldState& state)
{
    using B = StateSync::WorldStateBlock;
    for (size_t offset : {size_t(B::HeadTransform), size_t(B::ProjectTransformation),
                          size_t(B::AttachedProjectTransformation), size_t(B::MeshTransformation),
                          size_t(B::AttachedMeshTransformation)})
    {
        const glm::mat4 m = state.Get<glm::mat4>(offset);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                if (!std::isfinite(m[c][r]))
                    return false;
    }
    return true;
}
} // namespace

namespace KeyFrameStorage
{
std::string EncodeCameraTrack(const std::map<int32_t, CameraTrackKeyFrame>& track)
{
    Qe::FileHandle file = NewBuffer();
    QeSerialisation::Serialiser s(file, true);
    s.WriteInt(int32_t(track.size()));
    for (const auto& [time, entry] : track)
    {
        s.WriteInt(time);
        WritePose(s, entry.value.primary);
        WritePose(s, entry.value.secondary);
        s.WriteInt(entry.hold);
    }
    return Bytes(file);
}

Ve::Result<std::map<int32_t, CameraTrackKeyFrame>> DecodeCameraTrack(const void* data, size_t size)
{
    ByteReader in(data, size);
    int32_t count = 0;
    if (Ve::Status status = ReadCount(in, kCameraEntryBytes, count); !status)
        return status;
    if (in.Left() != size_t(count) * kCameraEntryBytes)
        return Ve::Status::Error("the camera track's size does not match its count");
    std::map<int32_t, CameraTrackKeyFrame> track;
    int32_t previous = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t time = 0;
        CameraTrackKeyFrame entry;
        // The sizes were checked above: these reads cannot run out.
        in.Read(time);
        if (!ReadPose(in, entry.value.primary) || !ReadPose(in, entry.value.secondary))
            return Ve::Status::Error("key frame " + std::to_string(i) +
                                     " holds a pose that is not a number");
        in.Read(entry.hold);
        if (Ve::Status status = CheckTiming(time, entry.hold, previous, i); !status)
            return status;
        previous = time;
        track[time] = entry;
    }
    return track;
}

std::string EncodeWorldStateTrack(std::map<int32_t, WorldStateKeyFrame>& track)
{
    Qe::FileHandle file = NewBuffer();
    QeSerialisation::Serialiser s(file, true);
    s.WriteInt(int32_t(track.size()));
    for (auto& [time, entry] : track)
    {
        s.WriteInt(time);
        StateSync::WriteWorldState(s, entry.state);
        s.WriteInt(entry.hold);
    }
    return Bytes(file);
}

Ve::Result<std::map<int32_t, WorldStateKeyFrame>> DecodeWorldStateTrack(const void* data,
                                                                        size_t size)
{
    ByteReader in(data, size);
    int32_t count = 0;
    // A time and a hold at least per key frame.
    if (Ve::Status status = ReadCount(in, 8, count); !status)
        return status;
    std::map<int32_t, WorldStateKeyFrame> track;
    int32_t previous = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t time = 0;
        if (!in.Read(time))
            return Ve::Status::Error("key frame " + std::to_string(i) + " is cut short");
        WorldStateKeyFrame entry;
        size_t consumed = 0;
        const Ve::Status record =
            StateSync::DecodeWorldStateRecord(in.Here(), in.Left(), entry.state, &consumed);
        if (!record)
            return Ve::Status::Error("key frame " + std::to_string(i) + ": " + record.Reason());
        if (entry.state.Get<int32_t>(StateSync::WorldStateBlock::Version) >
            StateSync::WorldStateBlock::k_version)
            return Ve::Status::Error("key frame " + std::to_string(i) +
                                     " holds a world state of a newer version");
        if (!TransformsAreFinite(entry.state))
            return Ve::Status::Error("key frame " + std::to_string(i) +
                                     " holds a transform that is not a number");
        in.Skip(consumed);
        if (!in.Read(entry.hold))
            return Ve::Status::Error("key frame " + std::to_string(i) + " is cut short");
        if (Ve::Status status = CheckTiming(time, entry.hold, previous, i); !status)
            return status;
        previous = time;
        track[time] = std::move(entry);
    }
    if (in.Left() != 0)
        return Ve::Status::Error("the world-state track is followed by stray bytes");
    return track;
}
} // namespace KeyFrameStorage
