#pragma once
// A MenuFixture's Core in a room: its client joined to a server on loopback, in a network
// namespace of the test's own, and one more participant (slot 2) with a world state of its
// own. Frames step both clients and the menus; the test starts the tool chain and pushes
// its menus in SetUp after MenuRoom::SetUp.
#include "MenuFixture.h"

#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/MultiplayerServer.h"
#include "multiplayer/ServerInfo.h"
#include "statesync/WorldState.h"
#include "support/NetNamespace.h"
#include "taskmanager/TaskManager.h"

#include <chrono>
#include <functional>
#include <thread>

class MenuRoom : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_space.Ready()) << m_space.Failure();
        Start("");
        m_display->SetViewVisible(VirtualDisplay::kMainView, true);
        m_server.SetAccessCode("k7x2p9");
        m_server.Run("room");
        ASSERT_TRUE(m_server.IsRunning());
        ServerInfo room;
        room.address = NetTest::k_loopback;
        room.name = "room";
        MultiplayerClient& client = *m_core->GetMultiplayerClient();
        // Sockets made outside the namespace would talk to another loopback.
        client.Disconnect();
        client.Init();
        client.Connect(room, "k7x2p9");
        ASSERT_TRUE(Until([&] { return client.GetUserId() == 1; }));
        m_peer.Init();
        m_peer.Connect(room, "k7x2p9");
        ASSERT_TRUE(Until([&] { return m_peer.GetUserId() == 2; }));
        ASSERT_EQ(client.GetState(), MultiplayerClient::Connected);
    }
    void TearDown() override
    {
        if (m_core)
            m_core->GetMultiplayerClient()->Disconnect();
        m_peer.Disconnect();
        m_server.Stop();
        MenuFixture::TearDown();
    }
    // A frame of both participants and the menus, with a short pause for the server's tick.
    void Frame()
    {
        m_core->GetMultiplayerClient()->Update(0.02f);
        m_peer.Update(0.02f);
        m_menus->OnTick(0.02f);
        TaskManager::GetInstance().RunMainThreadTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Frames until done() holds (checked after each), at most 500.
    bool Until(const std::function<bool()>& done)
    {
        for (int frame = 0; frame < 500; ++frame)
        {
            Frame();
            if (done())
                return true;
        }
        return false;
    }

    NetTest::Namespace m_space;
    MultiplayerServer m_server;
    StateSync::WorldState m_peerWorld;
    MultiplayerClient m_peer{&m_peerWorld};
};
