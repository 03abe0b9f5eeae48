#pragma once
// What the narration player's tests share: a scripted application behind the player's
// services (a real world state and narration library in a sandboxed home, the session,
// the HUD, the capture and the menus written down), and writers of record streams.
#include "audio/audioplayer/AudioPlayer.h"
#include "datalibraries/indexedlibrary/LibraryTestSupport.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "narration/NarrationPlayer.h"
#include "narration/NeutralNarrationServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/IStateProcessor.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The player's recording in progress, for the tests.
class NarrationPlayerTest
{
public:
    static int HideFrames(const NarrationPlayer& player) { return player.m_hideInterfacesFrames; }
    static const std::map<double, NarrationFile::NarrationIndexEntry>&
    IndexEntries(const NarrationPlayer& player)
    {
        return player.m_indexEntries;
    }
    static const std::map<double, Raster>& Thumbnails(const NarrationPlayer& player)
    {
        return player.m_seekThumbnails;
    }
    static const Qe::FileHandle& Preview(const NarrationPlayer& player)
    {
        return player.m_previewFile;
    }
    static float Multiplier(const NarrationPlayer& player) { return player.m_timeMultiplier; }
    static const AudioPlayer& Audio(const NarrationPlayer& player) { return *player.m_audioPlayer; }
    static int SpeedIndex(const NarrationPlayer& player) { return player.m_playbackSpeedIndex; }
    static bool HasSubtitles(const NarrationPlayer& player) { return player.m_hasSubtitles; }
    static float SubtitleEnd(const NarrationPlayer& player) { return player.m_subtitleEndSeconds; }
};

namespace NarrationRig
{
namespace fs = std::filesystem;

// The bytes of one state message: its code and its raw body.
template <typename T> std::string Message(int32_t code, const T& value)
{
    std::string bytes(sizeof code + sizeof value, '\0');
    std::memcpy(bytes.data(), &code, sizeof code);
    std::memcpy(bytes.data() + sizeof code, &value, sizeof value);
    return bytes;
}

inline std::string Skybox(int32_t id)
{
    return Message(IStateProcessor::SkyboxID, id);
}

inline std::string Transform(const glm::mat4& m)
{
    return Message(IStateProcessor::ProjectTransformation, m);
}

// A voice message of slot's samples (2708 bytes unless told).
inline std::string Voice(int32_t slot, double time, int16_t sample, int32_t bytes = 2708)
{
    std::string body(4 + 4 + 8 + 4, '\0');
    const int32_t code = IStateProcessor::UserAudioBuffer;
    std::memcpy(body.data(), &code, 4);
    std::memcpy(body.data() + 4, &slot, 4);
    std::memcpy(body.data() + 8, &time, 8);
    std::memcpy(body.data() + 16, &bytes, 4);
    std::string samples(size_t(bytes), '\0');
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        std::memcpy(samples.data() + i, &sample, 2);
    return body + samples;
}

// One record: time, size, messages.
inline std::string Record(double time, const std::string& messages)
{
    std::string bytes(12, '\0');
    const int32_t size = int32_t(messages.size());
    std::memcpy(bytes.data(), &time, 8);
    std::memcpy(bytes.data() + 8, &size, 4);
    return bytes + messages;
}

inline Qe::FileHandle Memory(const std::string& bytes, const std::string& name = "")
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), name);
    file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

inline std::string Bytes(const Qe::FileHandle& file)
{
    std::string bytes(file.Valid() ? file.GetSize() : 0, '\0');
    if (!bytes.empty())
    {
        file.Seek(0);
        file.Read(bytes.data(), bytes.size());
    }
    return bytes;
}

inline Raster Picture(int width, int height, uint8_t value)
{
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
    std::memset(picture.GetData(), value, size_t(width) * size_t(height) * 3);
    return picture;
}

class Services final : public NeutralNarrationServices
{
public:
    Services()
    {
        world.Reset();
        library.ReloadLibrary();
    }

    int GetClientMode() const override { return mode; }
    double GetClientTime() const override { return clientTime; }
    bool StartClientRecording(const Qe::FileHandle& stream) override
    {
        clientStream = stream;
        mode = 3;
        return true;
    }
    void PublishInitialWorldState() override { ++initialPublished; }
    std::vector<std::string> StopClientRecording() override
    {
        mode = 0;
        return recordedProjects;
    }
    // The session echoes the state into the shared world state.
    void AnnounceNarrationState(uint8_t state) override
    {
        announced.push_back(state);
        world.Set(StateSync::WorldStateBlock::NarrationState, state);
    }
    void SetClientNarrationPlaying(bool playing) override { clientPlaying = playing; }
    void UpdateProjectTransform(const glm::mat4& transform) override
    {
        sharedTransforms.push_back(transform);
    }
    void PushUpdatePacket(const std::vector<char>& packet) override { packets.push_back(packet); }
    void WritePendingPacketFragments(const Qe::FileHandle& record) override
    {
        fragments.push_back(Bytes(record));
    }
    StateSync::WorldState* GetWorldState() const override { return &world; }
    void ResetWorldState() override
    {
        world.Reset();
        ++resets;
    }
    NarrationLibrary* GetNarrationLibrary() const override { return &library; }
    int32_t GetBuildNumber() const override { return 77; }
    bool StartMicrophoneRecording(const std::string& absolutePath) override
    {
        microphonePath = absolutePath;
        return true;
    }
    void StopMicrophoneRecording() override
    {
        if (!microphoneWav.empty())
            std::ofstream(microphonePath + ".wav", std::ios::binary) << microphoneWav;
    }
    void UploadNarration(const std::string& path) override { uploads.push_back(path); }
    void ShowHudText(const std::string& text, int durationMs, float rate,
                     const glm::vec2& position) override
    {
        hud.push_back({text, durationMs, rate, position});
    }
    bool IsHudShowingText() const override { return hudBusy; }
    void SetFadeLevel(float level) override { fades.push_back(level); }
    int GetVRSelectorState() const override { return selectorState; }
    void UpdateNarrationMenuState(int state) override { menuStates.push_back(state); }
    void ShowSavePrompt(const std::string& label, const std::string& title,
                        std::function<void()> cancel, std::function<void()> save) override
    {
        promptLabel = label;
        promptTitle = title;
        onCancel = std::move(cancel);
        onSave = std::move(save);
    }
    void UpdatePlaybackSpeed() override { ++speedLabels; }
    void SetTool(int hand, const std::string& tool) override { tools.emplace_back(hand, tool); }
    int GetPresentationState() const override { return presentationState; }
    void UpdateCurrentPresentationNarration(const PresentationFile::Narration& narration) override
    {
        presentationNarrations.push_back(narration);
    }
    float GetPresentationElapsedSeconds() const override { return presentationClock; }
    std::string GetCurrentPresentationFilePath() const override { return presentationPath; }
    bool HasCurrentProject() const override { return hasProject; }
    Strokes GetLocalUserDrawings() const override { return drawings; }
    void SetLocalUserDrawings(const Strokes& strokes) override
    {
        drawings = strokes;
        ++drawingsSet;
    }
    void ReloadAnnotations() override { ++annotationReloads; }
    bool AreMeshesPending() const override { return meshesPending; }
    bool IsProjectPending() const override { return projectPending; }
    void PlaceViewer(const glm::vec3& position, const glm::vec3&, bool) override
    {
        placements.push_back(position);
    }
    void RequestCapture(int width, int height,
                        std::function<void(const Raster&)> onCaptured) override
    {
        captures.push_back({glm::ivec2(width, height), std::move(onCaptured)});
    }
    bool IsKeyFrameCapturing() const override { return keyFrameCapturing; }
    void EndVideoCapture() override { ++videoEnds; }
    bool StartVideoCapture(const std::string& path, int width, int height) override
    {
        videos.push_back({path, glm::ivec2(width, height)});
        return true;
    }

    // Hands every pending capture a picture of its size.
    void DeliverCaptures(uint8_t value = 100)
    {
        std::vector<Capture> pending;
        pending.swap(captures);
        for (Capture& capture : pending)
            capture.callback(Picture(capture.size.x, capture.size.y, value));
    }

    struct HudText
    {
        std::string text;
        int durationMs = 0;
        float rate = 0.0f;
        glm::vec2 position{0.0f};
    };
    struct Capture
    {
        glm::ivec2 size{0};
        std::function<void(const Raster&)> callback;
    };
    struct Video
    {
        std::string path;
        glm::ivec2 size{0};
    };

    mutable StateSync::WorldState world;
    mutable NarrationLibrary library;
    int mode = 0;
    double clientTime = 0.0;
    Qe::FileHandle clientStream;
    int initialPublished = 0;
    std::vector<std::string> recordedProjects;
    std::vector<uint8_t> announced;
    bool clientPlaying = false;
    std::vector<glm::mat4> sharedTransforms;
    std::vector<std::vector<char>> packets;
    std::vector<std::string> fragments;
    int resets = 0;
    std::string microphonePath;
    std::string microphoneWav;
    std::vector<std::string> uploads;
    std::vector<HudText> hud;
    bool hudBusy = false;
    std::vector<float> fades;
    int selectorState = 0;
    std::vector<int> menuStates;
    std::string promptLabel;
    std::string promptTitle;
    std::function<void()> onCancel;
    std::function<void()> onSave;
    int speedLabels = 0;
    std::vector<std::pair<int, std::string>> tools;
    int presentationState = 0;
    std::vector<PresentationFile::Narration> presentationNarrations;
    float presentationClock = 0.0f;
    std::string presentationPath;
    bool hasProject = false;
    Strokes drawings;
    int drawingsSet = 0;
    int annotationReloads = 0;
    bool meshesPending = false;
    bool projectPending = false;
    std::vector<glm::vec3> placements;
    std::vector<Capture> captures;
    bool keyFrameCapturing = false;
    int videoEnds = 0;
    std::vector<Video> videos;
};

// The sandboxed home (ProgramData, the music and videos folders), the settings and the
// scripted application, with a player over them.
class Fixture
{
public:
    Fixture()
        : services(std::make_unique<Services>()),
          player(std::make_unique<NarrationPlayer>(services.get()))
    {
    }
    ~Fixture()
    {
        player.reset();
        services.reset();
    }

    fs::path Music() const { return Qe::FileSystem::GetAbsolutePath("", Qe::Location::UserMusic); }
    fs::path ProgramData() const { return home.Root(); }

    // A narration file stored in the library under name; its path.
    fs::path Store(const std::string& name, NarrationFile file)
    {
        return services->library.CreateNarrationFile(file, name);
    }
    NarrationFile Load(const std::string& name) const { return player->ReadNarrationFile(name); }

    // Frames of dt until the clock passes seconds or the player stops.
    void RunFrames(float dt, int count)
    {
        for (int i = 0; i < count; ++i)
            player->Update(dt);
    }

    LibraryTest::ScopedHome home;
    VeTest::ConfigSandbox config;
    std::unique_ptr<Services> services;
    std::unique_ptr<NarrationPlayer> player;
};

// A version-5 narration of records every second from 0 to last with the skybox set to
// the second, an index entry of the state at each third second and a thumbnail a second.
inline NarrationFile SecondsNarration(int last, const std::string& audio = "")
{
    NarrationFile file;
    file.header.formatVersion = 5;
    file.header.minBuildNumber = 7;
    std::string stream;
    StateSync::WorldState state;
    state.Reset();
    for (int second = 0; second <= last; ++second)
    {
        if (second % 3 == 0 && second > 0)
        {
            NarrationFile::NarrationIndexEntry entry;
            state.Clone(entry.state);
            entry.fileOffset = stream.size();
            file.narrationIndex[double(second)] = std::move(entry);
        }
        stream += Record(double(second), Skybox(second));
        state.Set<int32_t>(StateSync::WorldStateBlock::SkyboxID, second);
        file.seekThumbnails[double(second)] = Picture(160, 90, uint8_t(second));
    }
    NarrationFile::NarrationIndexEntry first;
    StateSync::WorldState empty;
    empty.Reset();
    empty.Clone(first.state);
    file.narrationIndex[-1.0] = std::move(first);
    file.narration.recording = Memory(stream);
    file.narration.narrationDurationSeconds = last;
    file.audioTrack = Memory(audio);
    return file;
}
} // namespace NarrationRig
