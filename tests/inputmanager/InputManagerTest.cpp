#include "inputmanager/InputManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Qe::BasicEvents::OnKeyEvent;
using Qe::BasicEvents::OnMouseButtonEvent;
using Qe::BasicEvents::OnScrollEvent;

struct Counter
{
    int calls = 0;
    void Hit() { ++calls; }
};

OnKeyEvent KeyEvent(int code, int action)
{
    OnKeyEvent event;
    event.code = code;
    event.action = action;
    return event;
}
} // namespace

TEST(InputManager, AMaskFiresOnTheActionsItShares)
{
    // Each row: the callback's mask, the event's action, whether it fires.
    struct Case
    {
        int mask;
        int action;
        bool fires;
    };
    const Case cases[] = {
        {InputAction_Release, InputAction_Release, true},
        {InputAction_Release, InputAction_Press, false},
        {InputAction_Release, InputAction_Repeat, false},
        {7, InputAction_Press, true},
        {7, InputAction_Release, true},
        {7, InputAction_Repeat, true},
        {InputAction_Press | InputAction_Repeat, InputAction_Release, false},
        // The wheel masks never fire from keys or buttons.
        {InputAction_WheelUp, InputAction_Press, false},
        {InputAction_WheelDown, InputAction_Release, false},
    };
    for (const Case& c : cases)
    {
        InputManager input;
        Counter counter;
        input.BindKey(InputCode_N, c.mask, InputCallback::Member(c.mask, &counter, &Counter::Hit));
        input.OnEvent(KeyEvent(InputCode_N, c.action));
        EXPECT_EQ(counter.calls, c.fires ? 1 : 0) << "mask " << c.mask << " action " << c.action;
    }
}

TEST(InputManager, CallbacksOfOneCodeFireInBindingOrderAndDisabledOnesAreSkipped)
{
    InputManager input;
    std::vector<std::string> journal;
    input.BindKey(InputCode_M, 2, new InputCallback(2, [&] { journal.push_back("first"); }));
    auto* second = new InputCallback(2, [&] { journal.push_back("second"); });
    input.BindKey(InputCode_M, 2, second);
    input.BindKey(InputCode_M, 2, new InputCallback(2, [&] { journal.push_back("third"); }));
    second->m_enabled = false;
    input.OnEvent(KeyEvent(InputCode_M, InputAction_Release));
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(input.GetBindingCount(InputCode_M), 3u);

    // A code without bindings, or an unknown one, is ignored.
    input.OnEvent(KeyEvent(InputCode_Q, InputAction_Release));
    input.OnEvent(KeyEvent(12345, InputAction_Release));
    EXPECT_EQ(journal.size(), 2u);
}

TEST(InputManager, MouseButtonsUseTheButtonAsTheCode)
{
    InputManager input;
    Counter left, middle;
    input.BindKey(InputCode_MouseLeft, 1, InputCallback::Member(1, &left, &Counter::Hit));
    input.BindKey(InputCode_MouseMiddle, 7, InputCallback::Member(7, &middle, &Counter::Hit));
    input.OnEvent(OnMouseButtonEvent{0, InputAction_Press});
    input.OnEvent(OnMouseButtonEvent{0, InputAction_Release});
    EXPECT_EQ(left.calls, 1);
    // A fourth button arrives as -1: nothing is bound to it.
    input.OnEvent(OnMouseButtonEvent{-1, InputAction_Press});
    EXPECT_EQ(left.calls + middle.calls, 1);
}

TEST(InputManager, TheWheelFiresOnceANotchIsReachedAndDropsTheExcess)
{
    InputManager input;
    Counter up, down, both;
    input.BindKey(InputCode_Wheel, 8,
                  InputCallback::Member(InputAction_WheelUp, &up, &Counter::Hit));
    input.BindKey(InputCode_Wheel, 16,
                  InputCallback::Member(InputAction_WheelDown, &down, &Counter::Hit));
    input.BindKey(InputCode_Wheel, 24, InputCallback::Member(24, &both, &Counter::Hit));

    input.OnEvent(OnScrollEvent{0.4f});
    input.OnEvent(OnScrollEvent{0.4f});
    EXPECT_EQ(up.calls, 0);
    input.OnEvent(OnScrollEvent{0.4f});
    EXPECT_EQ(up.calls, 1);
    EXPECT_EQ(input.GetWheelAccumulator(), 0.0f);

    input.OnEvent(OnScrollEvent{-0.6f});
    input.OnEvent(OnScrollEvent{-0.6f});
    EXPECT_EQ(down.calls, 1);

    input.OnEvent(OnScrollEvent{2.5f});
    EXPECT_EQ(up.calls, 2);
    EXPECT_EQ(input.GetWheelAccumulator(), 0.0f);
    EXPECT_EQ(both.calls, 0);
}

TEST(InputManager, ABindingMadeDuringADispatchFiresOnlyLater)
{
    InputManager input;
    Counter late;
    input.BindKey(
        InputCode_N, 2,
        new InputCallback(
            2, [&]
            { input.BindKey(InputCode_N, 2, InputCallback::Member(2, &late, &Counter::Hit)); }));
    input.OnEvent(KeyEvent(InputCode_N, InputAction_Release));
    EXPECT_EQ(late.calls, 0);
    input.OnEvent(KeyEvent(InputCode_N, InputAction_Release));
    EXPECT_EQ(late.calls, 1);
}

TEST(InputManager, AnOwnerWithdrawsItsBindingsAlsoFromInsideACommand)
{
    InputManager input;
    Counter owner, other;
    input.BindKey(InputCode_F5, 2, InputCallback::Member(2, &owner, &Counter::Hit));
    input.BindKey(InputCode_F5, 2,
                  new InputCallback(
                      2, [&] { input.RemoveBindings(&owner); }, &other));
    input.BindKey(InputCode_F5, 2, InputCallback::Member(2, &owner, &Counter::Hit));
    // The first binding fires, the second removes the owner's bindings: the third,
    // collected already, is switched off and not called.
    input.OnEvent(KeyEvent(InputCode_F5, InputAction_Release));
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(input.GetBindingCount(InputCode_F5), 1u);
    input.OnEvent(KeyEvent(InputCode_F5, InputAction_Release));
    EXPECT_EQ(owner.calls, 1);
}

TEST(InputManager, ACommandWithNothingToCallFailsWhenInvoked)
{
    InputCallback empty(2, nullptr);
    EXPECT_THROW(empty.Invoke(), std::bad_function_call);
    empty.m_enabled = false;
    EXPECT_NO_THROW(empty.Invoke());
}

TEST(InputManager, ReceivesKeysButtonsAndScrollThroughTheEventManager)
{
    Qe::EventManager events;
    InputManager input;
    events.AddListener<OnKeyEvent>(&input, Qe::AllChannels);
    events.AddListener<OnMouseButtonEvent>(&input, Qe::AllChannels);
    events.AddListener<OnScrollEvent>(&input, Qe::AllChannels);
    Counter key, button, wheel;
    input.BindKey(InputCode_N, 2, InputCallback::Member(2, &key, &Counter::Hit));
    input.BindKey(InputCode_MouseRight, 1, InputCallback::Member(1, &button, &Counter::Hit));
    input.BindKey(InputCode_Wheel, 16, InputCallback::Member(16, &wheel, &Counter::Hit));
    events.Dispatch(KeyEvent(InputCode_N, 2), Qe::AllChannels);
    events.Dispatch(OnMouseButtonEvent{1, 1}, Qe::AllChannels);
    events.Dispatch(OnScrollEvent{-1.0f}, Qe::AllChannels);
    EXPECT_EQ(key.calls, 1);
    EXPECT_EQ(button.calls, 1);
    EXPECT_EQ(wheel.calls, 1);
}

TEST(InputManager, AnOwnersBindingsAreSwitchedTogetherAndKeepTheirPlaces)
{
    InputManager input;
    int below = 0;
    int above = 0;
    std::vector<std::string> order;
    const int menu = 0;
    const int cover = 0;
    BindKeyFunction(&input, 59, InputAction_Press, &menu,
                    [&] { ++below, order.push_back("menu"); });
    BindKeyFunction(&input, 59, InputAction_Press, &cover,
                    [&] { ++above, order.push_back("cover"); });
    BindKeyFunction(&input, 39, InputAction_Release, &menu, [&] { ++below; });
    BindKeyFunction(nullptr, 39, InputAction_Release, &menu, [&] { ++below; });

    input.SetBindingsEnabled(&menu, false);
    input.Dispatch(59, InputAction_Press);
    input.Dispatch(39, InputAction_Release);
    EXPECT_EQ(below, 0) << "a covered owner's keys do nothing";
    EXPECT_EQ(above, 1);
    EXPECT_EQ(input.GetBindingCount(59), 2u) << "and stay bound";

    input.SetBindingsEnabled(&menu, true);
    order.clear();
    input.Dispatch(59, InputAction_Press);
    EXPECT_EQ(order, (std::vector<std::string>{"menu", "cover"}));
    input.Dispatch(39, InputAction_Press);
    EXPECT_EQ(below, 1) << "a release binding ignores presses";
    input.Dispatch(39, InputAction_Release);
    EXPECT_EQ(below, 2);

    input.RemoveBindings(&menu);
    input.SetBindingsEnabled(&menu, true);
    input.Dispatch(59, InputAction_Press);
    EXPECT_EQ(below, 2);
    EXPECT_EQ(above, 3);
    EXPECT_EQ(input.GetBindingCount(39), 0u);
}
