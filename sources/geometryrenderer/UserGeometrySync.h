#pragma once
#include "common/VeApi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class GeometryRenderer;
class UserGeometrySession;

// Shares what the local user sketches into the application's geometry renderer (lasers,
// rulers, boxes) with the other participants as one text per frame, and redraws theirs.
//
// The text is a run of groups; a group is vertex items, each
//   "%.3f,%.3f,%.3f,%.3f,%d,%d,%d,%d;"  (x, y, z, size, red, green, blue, alpha)
// followed by its kind, "l" lines, "p" points, "c" cylinders or "s" spheres, and ":".
// Positions are world coordinates. Numbers are written and read without the locale.
//
// Drawing code adds a group's vertices to the application renderer, calls the Sync of its
// kind, then the renderer's emission. Once per frame the application calls Flush, then
// ApplyPeerGeometry. A default-made sync (no renderer, no session) shares nothing.
// Main thread only.
class VE_API UserGeometrySync
{
public:
    UserGeometrySync() = default;
    // Neither is owned; both outlive the sync.
    UserGeometrySync(GeometryRenderer* applicationRenderer, UserGeometrySession* session);
    UserGeometrySync(const UserGeometrySync&) = delete;
    UserGeometrySync& operator=(const UserGeometrySync&) = delete;

    // One vertex item for every vertex of the application renderer not emitted yet.
    void EncodePendingVertices();
    // The pending vertices, then the kind and the group's end.
    void SyncLines() { Sync('l'); }
    void SyncPoints() { Sync('p'); }
    void SyncCylinders() { Sync('c'); }
    void SyncSpheres() { Sync('s'); }

    // Sends the text drawn this frame while the session shares (connected or recording),
    // then starts the next frame's text in every case.
    void Flush();
    // Redraws the texts the world state holds for the other participants (and, while a
    // narration plays or pauses, the recorded user's), while connected or paused or while
    // a narration plays or pauses.
    void ApplyPeerGeometry();
    // Adds the vertices of one text to the application renderer and emits them by kind.
    // A vertex item without eight fields, or with a field that is not a number, ends its
    // group's vertices (reported); a text longer than kMaxTextBytes is skipped whole
    // (reported). Vertices of the text left pending by a kind that is none of the four
    // are dropped at the end, so that they never join the local user's drawing. Returns
    // false when something was skipped.
    bool ParseUserGeometry(std::string_view text);

    const std::string& GetOutgoingText() const { return m_outgoing; }

    // Peers' texts beyond this are refused: the renderer must not grow without bound on
    // what another participant sends.
    static constexpr size_t kMaxTextBytes = 1u << 20;

private:
    void Sync(char kind);

    GeometryRenderer* m_renderer = nullptr;
    UserGeometrySession* m_session = nullptr;
    std::string m_outgoing;
    // The hash of the last damaged text reported per slot: a peer's text is redrawn every
    // frame until it changes, and reported once.
    std::array<size_t, 32> m_reportedText{};
};
