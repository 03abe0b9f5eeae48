// The front menu state as a session's presenter publishes it: a server on loopback, the
// engine's client and one more participant, in a network namespace of the test's own. The
// shared value's high byte names the presenter as its slot + 1.
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/help/HelpMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "support/ToolSession.h"

#include <gtest/gtest.h>

TEST(MenuSession, OnlyThePresenterTheSessionNamesPublishesItsPushesAndPops)
{
    using Block = StateSync::WorldStateBlock;
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    VeTest::ToolSessionRoom room(session, 1);
    ASSERT_TRUE(room.Joined()) << room.Failure();
    MenuStateMachine* menus = session.GetCore().GetMenuStateMachine();
    StateSync::WorldState* own = session.GetCore().GetWorldState();
    ASSERT_NE(own, nullptr);
    const int me = session.Client().GetUserId();
    MultiplayerClient& peer = room.PeerClient(0);
    const int other = peer.GetUserId();
    ASSERT_NE(me, other);
    const auto shared = [&] { return room.Shared().Get<uint16_t>(Block::NarrationMenuState); };
    const auto value = [](int user, int id) { return uint16_t((user + 1) * 256 + id); };
    // A participant takes the menu in its own name (or gives it up with 0); the session
    // and the engine's copy of its state then hold the value.
    const auto take = [&](MultiplayerClient& client, uint16_t named)
    {
        client.UpdateNarrationMenuState(named);
        return room.FramesUntil(
            [&] {
                return shared() == named && own->Get<uint16_t>(Block::NarrationMenuState) == named;
            });
    };
    // Frames enough for anything this participant sent to reach the session.
    const auto settle = [&]
    {
        for (int frame = 0; frame < 30; ++frame)
            room.Frame();
    };
    const int base = menus->GetFrontState()->GetMenuID();

    // Nobody leads, then the other participant leads: this one's menus send nothing.
    for (const uint16_t named : {uint16_t(0), value(other, IState::MainMenu)})
    {
        SCOPED_TRACE(named);
        ASSERT_TRUE(take(peer, named));
        menus->PushState<HelpMenuState>();
        settle();
        EXPECT_EQ(shared(), named);
        menus->PopState();
        settle();
        EXPECT_EQ(shared(), named);
    }
    ASSERT_TRUE(take(peer, 0));

    // This participant leads: every push and pop sends its slot and the front state's id.
    ASSERT_TRUE(take(session.Client(), value(me, base)));
    menus->PushState<HelpMenuState>();
    EXPECT_TRUE(room.FramesUntil([&] { return shared() == value(me, IState::Help); })) << shared();
    menus->PopState();
    EXPECT_TRUE(room.FramesUntil([&] { return shared() == value(me, base); })) << shared();
    EXPECT_TRUE(take(session.Client(), 0));
}
