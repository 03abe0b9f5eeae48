#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "multiplayer/ServerInfo.h"
#include "network/Packet.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "statesync/MaskStroke.h"
#include "statesync/RecordLists.h"
#include "statesync/WorldState.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class UDPPacketManager;
class TCPPacketManager;
struct UDPPacketHeader;

// The participant's side of a session and the recorder of narrations. Alone it applies
// the local user's changes to the shared world state; joined to a server it sends them as
// state messages in numbered update datagrams and publishes the server's snapshots, which
// arrive as deltas against snapshots it acknowledged; recording, it writes the messages
// with their times into a stream. Everything runs on the frame thread; the packet
// managers' threads only fill and empty their queues.
class VE_API MultiplayerClient
{
public:
    enum State
    {
        None = 0,
        Initialized = 1,
        Connected = 2,
        Recording = 3,
        Paused = 4,
    };

    explicit MultiplayerClient(StateSync::WorldState* worldState);
    virtual ~MultiplayerClient();
    MultiplayerClient(const MultiplayerClient&) = delete;
    MultiplayerClient& operator=(const MultiplayerClient&) = delete;

    // Makes the sockets (local port from "localUDP") and resets the session and the world
    // state. Nothing while a UDP manager exists.
    void Init();
    void Deinit();
    // Broadcasts a discovery request; the answers arrive through Update.
    void DiscoverLocalServers();
    // The servers found, in ascending address order.
    std::vector<ServerInfo> GetLocalServerList() const;
    // Joins server: refused (logged, nothing but the menu and mute flags changes) when the
    // server names a code and accessCode differs; a server that only says a code is
    // required gets the code in the join datagrams and decides itself.
    void Connect(ServerInfo server, const std::string& accessCode);
    // Leaves the server and releases the sockets.
    void Disconnect();
    void Pause();
    virtual void Unpause();
    // Recording mode: state messages go with their times into stream, the slot is 0.
    void Record(Qe::FileHandle stream);
    // The per-frame step: receive, publish snapshots, send (or record), re-apply the local
    // user's unacknowledged changes.
    virtual void Update(float frameSeconds);

    bool IsActiveState() const { return m_state == Connected || m_state == Recording; }
    int GetState() const { return int(m_state); }
    int GetUserId() const { return m_slot; }
    uint32_t GetClientSlots() const { return m_clientSlots; }
    double GetTime() const { return m_time; }
    bool GetIsMuted() const { return m_isMuted; }
    void SetIsMuted(bool muted) { m_isMuted = muted; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }
    bool GetShowTCPWarning() const { return m_showTCPWarning; }
    void SetShowTCPWarning(bool show) { m_showTCPWarning = show; }
    bool GetIsNarrationPlaying() const { return m_isNarrationPlaying; }
    void SetIsNarrationPlaying(bool playing) { m_isNarrationPlaying = playing; }
    std::set<std::string> GetRecordedProjects() const { return m_recordedProjects; }
    // The UDP port the client's socket is bound to (0 before the first send).
    uint16_t GetLocalPort() const;
    // Addresses a finished datagram built elsewhere to the server and queues it.
    void PushUpdatePacket(Network::Packet& packet);
    // The stream's one message split over a group of update datagrams (while recording,
    // written as one record). fromStart: the message is the whole stream; otherwise it
    // follows a copy of a datagram's magic and header, which is skipped. A stream without
    // a whole message code, or a message too large for a group, sends nothing.
    void WritePendingPacketFragments(const Qe::FileHandle& stream, bool fromStart = false);
    // Handles one datagram as if the socket had received it (what Update does with each;
    // fuzzing and tests feed datagrams without a socket this way).
    void ProcessDatagram(const Network::Packet& packet);
    // Takes one chunk of the server's stream as if the stream had delivered it (what Update
    // does with each): frames of a u64 length (itself included) and one state message, cut
    // anywhere. A length of 1-11 or above 64 MiB closes the stream with one warning.
    void ProcessTCPPacket(const Network::Packet& chunk) { ProcessStreamChunk(chunk); }

    // The update methods: one per shared state (see the message table in the .cpp).
    void UpdateProjectTransform(const glm::mat4& transform);
    void UpdateAttachedProjectTransform(const glm::mat4& transform);
    // Resizes the caller's list to exactly ten planes.
    void UpdateCutplanes(std::vector<glm::vec4>& planes);
    void UpdateHeadTransform(const glm::mat4& transform);
    void UpdateHandleTransforms(const glm::mat4& first, const glm::mat4& second);
    void UpdateShaderVariant(int variant);
    void UpdateAttachedShaderVariant(int variant);
    void UpdateShaderRenderID(int render);
    void UpdateAttachedShaderRenderID(int render);
    void UpdateColorMatrix(const glm::ivec4& matrix);
    void UpdateAttachedColorMatrix(const glm::ivec4& matrix);
    void UpdateColorPalette(int palette);
    void UpdateAttachedColorPalette(int palette);
    void UpdateCountingPointUniqueID(int id);
    void UpdateROI(const std::pair<glm::vec3, glm::vec3>& box, bool locked, bool overlapMasks);
    void UpdateMeshTransform(const glm::mat4& transform);
    void UpdateAttachedMeshTransform(const glm::mat4& transform);
    void UpdateUserColor(int color);
    void UpdateShouldClearWhiteboard(bool clear);
    void UpdateAreMenusOpen(uint32_t mask, bool open);
    void UpdateSurfaceGlobalOpacity(float opacity);
    void UpdateAvatarEmotion(uint8_t emotion);
    void UpdateConfetti(double time, bool burst);
    void UpdateIsRoomOn(bool on);
    void UpdateSkyboxID(int skybox);
    void UpdateNarrationState(uint8_t state);
    void UpdateIsMuted();
    void UpdatePartyMode(double time);
    void UpdateNarrationMenuState(uint16_t state);
    void UpdateNarrationMenuTransform(const glm::mat4& transform);
    void UpdateNarrationViewerPosition(const glm::vec3& position);
    void UpdateNarrationViewerLookDirection(const glm::vec3& direction);
    void UpdateRoomBrightnessValue(float brightness);
    void UpdateAutoBrightness(bool automatic);
    void UpdateMVDTransform(const glm::mat4& transform);
    void UpdateMVDAxisIndex(const glm::ivec4& axes);
    void UpdateAreLeftRadialMenusOpen(bool open);
    void UpdateAreRightRadialMenusOpen(bool open);
    void UpdateCutMeshes(bool cut);
    void UpdateMeshCutDistance(float distance);
    void UpdateTimepointID(uint32_t frame);
    void UpdateAttachedTimepointID(uint32_t frame);
    void UpdateIsMoviePlaying(bool playing);
    void UpdateIsAttachedMoviePlaying(bool playing);
    void UpdateFrameHz(uint8_t hz);
    void UpdateAttachedFrameHz(uint8_t hz);
    void UpdateMultiTrackingHash(const std::string& hash);
    void UpdateConferenceTableID(uint8_t id);
    void UpdateChairCount(uint8_t count);
    void UpdateRayCasterTransform(const glm::mat4& transform);
    void UpdateIsRayCasterSaved(bool saved);
    void UpdateDroneCameraTransform(const glm::mat4& transform);
    void UpdateMVDSource(uint8_t source);
    void UpdateShowHideMasks(int shown);
    void UpdateRightRadialSelection(uint8_t selection);
    void UpdateLeftRadialSelection(uint8_t selection);
    void UpdateIsMirrorModeEnabled(bool enabled);
    void UpdateSpinData(bool spin);
    void UpdateCutplaneAngleOffset(float offset);
    void UpdateHardwareType(uint8_t type);
    void UpdateUseHighestTagOpacity(bool highest);
    void UpdateMenuPanelVisibility(uint32_t visibility);
    void UpdateIsPassthroughModeEnabled(bool enabled);
    // The local microphone block and the scene time (voice audio and its mean).
    virtual void UpdateAudioBuffer(const int16_t* samples, int bytes, double time);
    void UpdateOpenedProject(const std::string& name);
    void UpdateAttachedProject(const std::string& name);
    void UpdateShaderUniforms(const std::string& json);
    void UpdateAttachedShaderUniforms(const std::string& json);
    void UpdateToolNames(const std::string& first, const std::string& second);
    void UpdateUserGeometry(const std::string& geometry);
    void UpdateCountingPoints(const StateSync::CountingPoints& points);
    void UpdateCountingPointColorMap(const std::map<int, int>& colors);
    void UpdateArrowDecorations(const StateSync::ArrowDecorations& arrows);
    void UpdateBoxDecorations(const StateSync::BoxDecorations& boxes);
    void UpdateUserName(const std::string& name);
    void UpdateUserAffiliation(const std::string& affiliation);
    void UpdateWhiteboardStrokes(const WhiteboardStroke& stroke);
    void UpdateAngleMeasurements(const StateSync::AngleMeasurements& angles);
    void UpdateLengthMeasurements(const StateSync::LengthMeasurements& lengths);
    void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities);
    void UpdateRoiMask(const MaskStroke& stroke);
    void UpdateTransferFunctionColors(const std::vector<std::pair<float, glm::vec3>>& colors);
    void UpdateTransferFunctionOpacity(const std::vector<std::pair<float, float>>& opacity);
    // Removes the mesh's entry locally when transform is exactly the identity.
    void UpdateMeshTransforms(const std::string& mesh, const glm::mat4& transform);
    void UpdateRasterPalette(Raster palette);
    void UpdateAttachedRasterPalette(Raster palette);
    void UpdateNewColorPalette(const std::string& palette);
    void UpdateNewAttachedColorPalette(const std::string& palette);
    void UpdateMultiTrackingSeries(const StateSync::MultiTrackingSeries& series);
    void UpdateUserAvatarInfo(std::string url, uint8_t version, bool slotZero);
    void UpdateDrawingPoints(const AnnotationRecords::DrawingNode& node);
    void UpdateLabels(const StateSync::Labels& labels);
    void UpdateSelectedMesh(const std::string& name);
    void UpdateMaskTexelByID(const std::vector<std::pair<uint16_t, uint32_t>>& texels);
    // The picture shown to the room, as the world state holds it.
    void UpdateSupplementalImage(const std::string& name, Qe::FileHandle file);
    // The key-frame turn: three fields no message carries, set locally only.
    void UpdateRotationCount(int count);
    void UpdateRotationDirection(const glm::vec3& direction);
    void UpdateRotationPoint(const glm::vec3& point);

private:
    struct Rule;
    struct StoredFragment
    {
        std::vector<uint8_t> bytes;
        double arrival = 0.0;
    };
    struct SnapshotGroup
    {
        std::map<uint16_t, std::vector<uint8_t>> fragments;
        uint16_t size = 0;
        double arrival = 0.0;
    };
    struct UpdateGroup
    {
        uint32_t sequence = 0;
        uint16_t size = 0;
        double arrival = 0.0;
        std::map<uint16_t, std::vector<uint8_t>> fragments;
    };

    // sent: what goes on the wire and into the record when it differs from what is stored.
    void Publish(int32_t code, const Rule& rule, const std::vector<uint8_t>& body,
                 const std::vector<uint8_t>* sent = nullptr);
    bool ApplyLocally(const Rule& rule) const;
    void ApplyMessage(const std::vector<uint8_t>& message);
    void AppendMessage(int32_t code, const std::vector<uint8_t>& body, bool fragmented);
    UDPPacketHeader NewUDPPacketHeader(uint8_t type);
    void CheckUpdatePacketSize(size_t bytes);
    void BeginUpdatePacket();
    void QueueCurrentPacket();
    void QueueDatagram(const uint8_t* bytes, size_t length);
    void WriteRecord(const uint8_t* bytes, size_t length);
    void WriteFragments(const std::vector<uint8_t>& message);
    void SendFrame();
    void SendJoin();
    void ReapplyPending();
    void ProcessUDPPacket(const Network::Packet& packet);
    void ProcessServerInfo(const Network::Packet& packet, size_t offset);
    void ProcessWorldState(const UDPPacketHeader& header, const uint8_t* data, size_t size,
                           uint32_t previousRemote);
    bool ApplyWorldState(uint32_t snapshot, const uint8_t* payload, size_t size);
    // The base snapshot into the history, before the base is given other files.
    void KeepBaseInHistory();
    void ProcessUpdates(const UDPPacketHeader& header, const uint8_t* data, size_t size);
    void ApplyMessages(const uint8_t* data, size_t size, size_t maxMessages);
    void ProcessStreamChunk(const Network::Packet& packet);
    void CountDatagram(const UDPPacketHeader& header);
    void Uncount(uint32_t previousRemote);
    void ProcessAcknowledgements(const UDPPacketHeader& header);
    void ResetSession();
    double Clock() const;

    bool m_isNarrationPlaying = false;
    double m_time = 0.0;
    std::map<uint32_t, ServerInfo> m_localServers;
    bool m_isFirstReceiveOfFrame = false;
    std::shared_ptr<UDPPacketManager> m_udpManager;
    std::shared_ptr<TCPPacketManager> m_tcpManager;
    State m_state = None;
    uint64_t m_lastHeardTime = 0;
    uint32_t m_localSequence = 0;
    uint32_t m_remoteSequence = 0;
    std::deque<uint32_t> m_receivedSequences;
    StateSync::WorldState* m_worldState;
    std::vector<uint8_t> m_mergeBuffer;
    std::map<uint32_t, SnapshotGroup> m_worldStateFragments;
    Qe::FileHandle m_recordStream;
    int m_slot = -1;
    uint32_t m_clientSlots = 0;
    std::map<std::pair<int32_t, int32_t>, UpdateGroup> m_updateFragments;
    std::vector<uint8_t> m_updateBuffer;
    size_t m_currentLength = 0; // 0: no update datagram open
    std::deque<Network::Packet> m_outgoing;
    std::deque<std::pair<uint32_t, StateSync::WorldState>> m_history;
    std::deque<Network::Packet> m_pending;
    ServerInfo m_serverInfo;
    std::string m_accessCode;
    StateSync::WorldState m_baseState;
    std::vector<uint8_t> m_tcpAccumulator;
    bool m_tcpClosed = false;
    uint32_t m_baseSnapshot = 0;
    std::set<std::string> m_recordedProjects;
    std::pair<bool, bool> m_areMenusDirty{false, false};
    bool m_isMuted = false;
    bool m_showTCPWarning = false;
    std::shared_ptr<std::atomic<bool>> m_tcpFailed;
    uint16_t m_serverPort = 80;
    bool m_refusedLogged = false;
};
