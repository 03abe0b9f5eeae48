#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qeevents/BasicEvents.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Key = Qe::BasicEvents::OnKeyEvent;

// Appends its name to a shared journal for every event it hears, then runs an action.
struct Recorder : EventReceiver<Key>
{
    Recorder(std::string name, std::vector<std::string>& journal)
        : name(std::move(name)), journal(journal)
    {
    }
    void OnEvent(const Key&) override
    {
        journal.push_back(name);
        if (action)
            action();
    }
    std::string name;
    std::vector<std::string>& journal;
    std::function<void()> action;
};

Key AnyKey()
{
    return Key{14, 79, 2};
}
} // namespace

TEST(EventManager, DeliversInRegistrationOrderToReceiversWhoseMaskSharesABit)
{
    // Each row: the masks of receivers A, B, C, the dispatch channels, who hears it.
    struct Case
    {
        uint64_t a, b, c, channels;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {Qe::AllChannels, Qe::AllChannels, Qe::AllChannels, Qe::AllChannels, {"A", "B", "C"}},
        {1, 2, 4, 2, {"B"}},
        {1, 2, 3, 1, {"A", "C"}},
        {0, Qe::AllChannels, 1, Qe::AllChannels, {"B", "C"}},
        {Qe::AllChannels, Qe::AllChannels, Qe::AllChannels, 0, {}},
        // The top bit is not in AllChannels.
        {Qe::AllChannels, 1ull << 63, 1, 1ull << 63, {"B"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> journal;
        Qe::EventManager events;
        Recorder a("A", journal), b("B", journal), cRecorder("C", journal);
        events.AddListener<Key>(&a, c.a);
        events.AddListener<Key>(&b, c.b);
        events.AddListener<Key>(&cRecorder, c.c);
        events.Dispatch(AnyKey(), c.channels);
        EXPECT_EQ(journal, c.heard) << "channels " << c.channels;
    }
}

TEST(EventManager, RegisteringTwiceKeepsOnePlaceAndTheNewMask)
{
    std::vector<std::string> journal;
    Qe::EventManager events;
    Recorder a("A", journal), b("B", journal), c("C", journal);
    events.AddListener<Key>(&a, 1);
    events.AddListener<Key>(&a, 4);
    EXPECT_EQ(events.GetDispatcher<Key>().listeners.size(), 1u);
    events.Dispatch(AnyKey(), 1);
    EXPECT_TRUE(journal.empty());
    events.Dispatch(AnyKey(), 4);
    EXPECT_EQ(journal, std::vector<std::string>{"A"});

    // Removed and added again, a receiver goes to the end.
    journal.clear();
    events.AddListener<Key>(&a);
    events.AddListener<Key>(&b);
    events.AddListener<Key>(&c);
    events.RemoveListener<Key>(&b);
    events.AddListener<Key>(&b);
    events.Dispatch(AnyKey(), Qe::AllChannels);
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "C", "B"}));
}

TEST(EventManager, BlockedObjectsHearNothingAndKeepTheirPlace)
{
    std::vector<std::string> journal;
    Qe::EventManager events;
    Recorder a("A", journal), b("B", journal);
    events.AddListener<Key>(&a);
    events.AddListener<Key>(&b);
    a.m_blocked = true;
    events.Dispatch(AnyKey(), Qe::AllChannels);
    EXPECT_EQ(journal, std::vector<std::string>{"B"});
    a.m_blocked = false;
    events.Dispatch(AnyKey(), Qe::AllChannels);
    EXPECT_EQ(journal, (std::vector<std::string>{"B", "A", "B"}));
}

TEST(EventManager, ChangesDuringADispatchFollowTheSnapshot)
{
    std::vector<std::string> journal;
    Qe::EventManager events;
    Recorder a("A", journal), b("B", journal), c("C", journal);
    auto late = std::make_unique<Recorder>("late", journal);
    events.AddListener<Key>(&a);
    events.AddListener<Key>(&b);
    events.AddListener<Key>(&c);

    // A removes C (which is then not called) and destroys "late" before it is reached;
    // B registers a newcomer, which hears only later events.
    Recorder newcomer("new", journal);
    events.AddListener<Key>(late.get());
    a.action = [&]
    {
        events.RemoveListener<Key>(&c);
        late.reset();
    };
    b.action = [&] { events.AddListener<Key>(&newcomer); };
    events.Dispatch(AnyKey(), Qe::AllChannels);
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B"}));

    journal.clear();
    a.action = nullptr;
    b.action = nullptr;
    events.Dispatch(AnyKey(), Qe::AllChannels);
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B", "new"}));
}

TEST(EventManager, ANestedDispatchOfTheSameTypeLeavesTheOuterWalkIntact)
{
    std::vector<std::string> journal;
    Qe::EventManager events;
    Recorder a("A", journal), b("B", journal), c("C", journal);
    events.AddListener<Key>(&a);
    events.AddListener<Key>(&b);
    events.AddListener<Key>(&c);
    bool nested = false;
    b.action = [&]
    {
        if (nested)
            return;
        nested = true;
        events.RemoveListener<Key>(&a);
        events.Dispatch(AnyKey(), Qe::AllChannels);
    };
    events.Dispatch(AnyKey(), Qe::AllChannels);
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B", "B", "C", "C"}));
}

TEST(EventManager, ReceiversLeaveWhenDestroyedAndUnknownTypesDeliverNothing)
{
    std::vector<std::string> journal;
    Qe::EventManager events;
    {
        Recorder a("A", journal);
        events.AddListener<Key>(&a);
        events.RemoveListener<Key>(&a); // removed first: the destructor changes nothing more
    }
    {
        Recorder b("B", journal);
        events.AddListener<Key>(&b);
        EXPECT_EQ(b.m_eventManager, &events);
    }
    EXPECT_TRUE(events.GetDispatcher<Key>().listeners.empty());
    EXPECT_TRUE(events.GetDispatcher<Key>().masks.empty());
    events.Dispatch(AnyKey(), Qe::AllChannels);
    EXPECT_TRUE(journal.empty());

    // A type nobody registered for: its empty dispatcher is made and kept.
    const size_t before = events.GetDispatcherCount();
    events.Dispatch(Qe::BasicEvents::GUIHover{"nobody", 0, true, 0.0f}, Qe::AllChannels);
    EXPECT_EQ(events.GetDispatcherCount(), before + 1);
}

TEST(EventManager, AReceiverThatOutlivesTheManagerIsDetached)
{
    std::vector<std::string> journal;
    Recorder survivor("S", journal);
    {
        Qe::EventManager events;
        events.AddListener<Key>(&survivor);
    }
    EXPECT_EQ(survivor.m_eventManager, nullptr);
}

TEST(EventManager, TypeIdsAreStableAndDistinct)
{
    const int key = Qe::EventTypeId<Key>();
    const int hover = Qe::EventTypeId<Qe::BasicEvents::GUIHover>();
    EXPECT_NE(key, hover);
    EXPECT_EQ(Qe::EventTypeId<Key>(), key);
}

namespace
{
struct CursorListener
{
    Qe::EventManager* m_eventManager = nullptr;
};
struct ButtonListener
{
    Qe::EventManager* m_eventManager = nullptr;
};
} // namespace

TEST(EventManager, GuiListenerSetsArePerTypeAndPerThread)
{
    Qe::EventManager events;
    CursorListener cursor;
    ButtonListener button;
    events.AddGuiListener(&cursor, 1);
    events.AddGuiListener(&cursor, 6);
    events.AddGuiListenerSecond(&button, 2);
    auto& cursors = Qe::EventManager::GetGuiListenersForThisThread<CursorListener>();
    auto& buttons = Qe::EventManager::GetGuiListenersForThisThread<ButtonListener>();
    EXPECT_EQ(cursors.listeners.size(), 1u);
    EXPECT_EQ(cursors.masks.at(&cursor), 6u);
    EXPECT_EQ(buttons.listeners.size(), 1u);
    EXPECT_EQ(cursor.m_eventManager, &events);

    size_t otherThreadCount = 99;
    std::thread(
        [&]
        {
            otherThreadCount =
                Qe::EventManager::GetGuiListenersForThisThread<CursorListener>().listeners.size();
        })
        .join();
    EXPECT_EQ(otherThreadCount, 0u);

    events.RemoveGuiListener(&cursor);
    events.RemoveGuiListenerSecond(&button);
    EXPECT_TRUE(cursors.listeners.empty());
    EXPECT_TRUE(buttons.masks.empty());
    // Removing one that is not there, or twice, changes nothing.
    events.RemoveGuiListener(&cursor);
    EXPECT_TRUE(cursors.listeners.empty());
}

TEST(EventManager, GuiListenersKeepTheirOrderThroughRemovalsAndAddsAgain)
{
    Qe::EventManager events;
    std::vector<CursorListener> listeners(5);
    for (CursorListener& listener : listeners)
        events.AddGuiListener(&listener, 1);
    auto& set = Qe::EventManager::GetGuiListenersForThisThread<CursorListener>();
    events.RemoveGuiListener(&listeners[1]);
    events.RemoveGuiListener(&listeners[3]);
    events.AddGuiListener(&listeners[1], 2);
    events.AddGuiListener(&listeners[0], 4);
    const std::vector<CursorListener*> order(set.listeners.begin(), set.listeners.end());
    EXPECT_EQ(order, (std::vector<CursorListener*>{&listeners[0], &listeners[2], &listeners[4],
                                                   &listeners[1]}));
    EXPECT_EQ(set.masks.at(&listeners[0]), 4u);
    EXPECT_EQ(set.masks.count(&listeners[3]), 0u);
    for (CursorListener& listener : listeners)
        events.RemoveGuiListener(&listener);
    EXPECT_TRUE(set.listeners.empty());
    EXPECT_TRUE(set.masks.empty());
}
