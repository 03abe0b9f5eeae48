// sources/multiplayer: the session client (Core::GetMultiplayerClient), the session server
// (Core::GetLocalServer) and the servers discovery finds. Hosts start and stop the server,
// set its access code, discover, join and leave, and call the update methods; the datagram
// format and the packets stay inside.

%{
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/MultiplayerServer.h"
#include "multiplayer/ServerInfo.h"
#include "multiplayer/ServerSecretaryRelay.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <algorithm>
#include <cstring>
%}

%include "multiplayer/ServerInfo.h"
%template(ServerInfoList) std::vector<ServerInfo>;

// Raw sample buffers, packets and the pair of menu flags are not for hosts.
%ignore MultiplayerClient::UpdateAudioBuffer;
%ignore MultiplayerClient::PushUpdatePacket;
%ignore MultiplayerClient::ProcessDatagram;
%ignore MultiplayerClient::ProcessTCPPacket;
%ignore MultiplayerClient::GetAreMenusDirty;
%ignore MultiplayerClient::SetAreMenusDirty;
%ignore MultiplayerClient::GetRecordedProjects;
%ignore MultiplayerClient::WritePendingPacketFragments;
// Python reserves "None": it is _None there, as hosts already use it.
%warnfilter(314) MultiplayerClient::None;
%include "multiplayer/MultiplayerClient.h"

%extend MultiplayerClient {
    // The projects opened while recording, in name order.
    std::vector<std::string> GetRecordedProjectList() const
    {
        const std::set<std::string> projects = $self->GetRecordedProjects();
        return std::vector<std::string>(projects.begin(), projects.end());
    }
    // Whether the host must rebuild its session menus (either flag), and clearing them.
    bool GetMenusDirty() const
    {
        return $self->GetAreMenusDirty().first || $self->GetAreMenusDirty().second;
    }
    void ClearMenusDirty() { $self->SetAreMenusDirty({false, false}); }
    // One message in bytes sent as a group of fragments (recorded while recording);
    // fromStart false: the bytes begin with a copy of a datagram's magic and header.
    void WritePendingPacketFragments(const std::string& bytes, bool fromStart = false)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        file.Write(bytes.data(), bytes.size());
        $self->WritePendingPacketFragments(file, fromStart);
    }
    // The picture shown to the room, value its bytes (held in a memory file of its own).
    void UpdateSupplementalImageBytes(const std::string& name, const std::string& value)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        file.Write(value.data(), value.size());
        $self->UpdateSupplementalImage(name, file);
    }
    // One microphone block as the audio scene hands it over: value holds signed 16-bit
    // little-endian samples (an odd last byte is left out); time is the block's.
    void UpdateAudioSamples(const std::string& value, double time)
    {
        std::vector<int16_t> block(std::min<size_t>(value.size(), 1u << 20) / 2);
        if (!block.empty())
            std::memcpy(block.data(), value.data(), block.size() * sizeof(int16_t));
        $self->UpdateAudioBuffer(block.data(), int(block.size() * sizeof(int16_t)), time);
    }
}

#if defined(SWIGPYTHON)
%rename(MultiplayerServerClientInfo) MultiplayerServer::ClientInfo;
#endif
// The socket-free driving of tests and benchmarks stays inside.
%ignore MultiplayerServer::Tick;
%ignore MultiplayerServer::ReceiveDatagram;
%ignore MultiplayerServer::TakeSentDatagrams;
%ignore MultiplayerServer::GetWorldStateForTest;
// C# reserves "base": it is base_ there, as hosts already use it.
%warnfilter(314) MultiplayerServer::Delta::base;
%include "multiplayer/MultiplayerServer.h"
%template(ClientInfoList) std::vector<MultiplayerServer::ClientInfo>;

// The room directory relay (Core::GetServerSecretaryRelay, or its static operations).
%include "multiplayer/ServerSecretaryRelay.h"
%template(PrivateRoomInfoList) std::vector<PrivateRoomInfo>;
