#pragma once
#include "common/VeApi.h"
#include "multiplayer/ServerInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// One scheduled private room of the room directory.
struct PrivateRoomInfo
{
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    double duration = 0.0; // hours; not part of the directory's answers
    std::string accessCode;
};

// The client of the room directory: the open session servers, the server that holds a
// private room found by its six-character access code ([0-9a-z]{6}), fresh access codes
// and the calendar of scheduled private rooms. The directory is the "roomDirectory" entry
// of the settings' service table "serviceBaseUrls" (https, plain http only to this
// machine). Every operation sends one request through the HTTP service, blocks its
// caller until the answer has been read or 10 seconds have passed, and returns plain
// values; a failure is never raised: lists come back empty, booleans false and
// FindPrivateRoom a server named "DNE". An access code other than six characters of
// [0-9a-z] is refused before any request.
class VE_API ServerSecretaryRelay
{
public:
    // The key under which this installation's private rooms are scheduled and listed.
    explicit ServerSecretaryRelay(const std::string& schedulingKey = std::string());

    void SetSchedulingKey(const std::string& key) { m_schedulingKey = key; }
    const std::string& GetSchedulingKey() const { return m_schedulingKey; }

    // The servers open to everyone, in the directory's order.
    static std::vector<ServerInfo> GetServerInfos();
    // The server that holds the private room; named "DNE" when there is none or the
    // lookup failed.
    static ServerInfo FindPrivateRoom(const std::string& accessCode);
    // A fresh access code, none of those the directory lists as in use.
    std::string GetAccessCode() const;
    // The rooms scheduled under the scheduling key.
    std::vector<PrivateRoomInfo> GetPrivateRooms() const;
    // True when the directory accepted the room (its duration rounded up to whole hours).
    bool SchedulePrivateInstance(const PrivateRoomInfo& room) const;
    static bool DeleteScheduledRoom(const std::string& accessCode);
    // True only when the directory answers exactly "True".
    static bool checkValidRoomHash(const std::string& hash);
    // Deletes the file "token.json" in the program-data folder; a missing file is no error.
    static void DeleteTokenPath();

    // Six characters of [0-9a-z].
    static bool IsValidAccessCode(const std::string& code);

private:
    // Six characters of [0-9a-z] from the system's random source.
    std::string GenerateAccessCode() const;

    std::string m_schedulingKey;
};
