#include "foundation/memorymanagement/MemoryReserver.h"
#include "foundation/memorymanagement/detail/MemoryReservationImpl.h"
#include "foundation/memorymanagement/detail/MemoryReserverImpl.h"
#include "profiler/Profiler.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

using VeTest::MessageBoxScript;

namespace
{
// A project's block cache as the budget sees it: the free-block callback drops
// the oldest cached claim.
struct FakeCache
{
    std::mutex mutex;
    std::deque<MemoryReservation> blocks;
    std::atomic<int> evictions{0};
    std::atomic<int> notifications{0};

    MemoryReserver MakeReserver()
    {
        return MemoryReserver([this] { ++notifications; },
                              [this]
                              {
                                  ++evictions;
                                  MemoryReservation victim;
                                  {
                                      std::lock_guard<std::mutex> lock(mutex);
                                      if (blocks.empty())
                                      {
                                          return;
                                      }
                                      victim = blocks.front();
                                      blocks.pop_front();
                                  }
                                  // Released here, with no lock of the cache held.
                              });
    }
    void Keep(const MemoryReservation& r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        blocks.push_back(r);
    }
};

std::string AssertText(const MessageBoxScript& boxes, size_t i)
{
    return i < boxes.Shown().size() ? boxes.Shown()[i].text : std::string();
}
} // namespace

TEST(MemoryReserver, GrantsWhatFitsAndTakesItBackWithTheLastCopy)
{
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    reserver.SetLimit(1000);
    EXPECT_EQ(reserver.GetLimit(), 1000u);
    EXPECT_EQ(Profiler::Instance().GetReservedCache(), 1000u);
    {
        MemoryReservation a = reserver.MakeAReservation(300);
        EXPECT_EQ(a.GetSize(), 300u);
        EXPECT_EQ(reserver.GetUsed(), 300u);
        EXPECT_EQ(Profiler::Instance().GetReservedRam(), 300u);
        EXPECT_EQ(Profiler::Instance().GetThreadState(Profiler::CurrentThreadId()),
                  int(Profiler::Working));
        MemoryReservation copy = a;
        MemoryReserver sameBudget = reserver;
        MemoryReservation b = sameBudget.MakeAReservation(699);
        EXPECT_EQ(reserver.GetUsed(), 999u);
        EXPECT_EQ(cache.notifications.load(), 2);
        EXPECT_EQ(cache.evictions.load(), 0);
        a = MemoryReservation();
        EXPECT_EQ(reserver.GetUsed(), 999u) << "a copy still holds the claim";
    }
    EXPECT_EQ(reserver.GetUsed(), 0u);
    EXPECT_EQ(Profiler::Instance().GetReservedRam(), 0u);
}

TEST(MemoryReserver, RequestThatWouldExactlyFillTheLimitEvictsFirst)
{
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    reserver.SetLimit(1000);
    cache.Keep(reserver.MakeAReservation(600));
    cache.Keep(reserver.MakeAReservation(100));
    // 700 + 300 == 1000 is not strictly less: one block is evicted, then it fits.
    MemoryReservation r = reserver.MakeAReservation(300);
    EXPECT_EQ(cache.evictions.load(), 1);
    EXPECT_EQ(reserver.GetUsed(), 400u);
    EXPECT_EQ(cache.blocks.size(), 1u);
    // 400 + 599 < 1000 fits at once.
    MemoryReservation s = reserver.MakeAReservation(599);
    EXPECT_EQ(cache.evictions.load(), 1);
}

TEST(MemoryReserver, RequestWaitsUntilAnotherHolderGivesBytesBack)
{
    FakeCache cache; // nothing cached: evicting frees nothing
    MemoryReserver reserver = cache.MakeReserver();
    reserver.SetLimit(1000);
    auto held = std::make_unique<MemoryReservation>(reserver.MakeAReservation(600));

    std::atomic<bool> granted{false};
    std::thread waiter(
        [&]
        {
            MemoryReservation r = reserver.MakeAReservation(400);
            granted = true;
        });
    // Let the waiter go round its loop a few times (bounded for slow machines).
    for (int i = 0; i < 500 && cache.evictions.load() < 3; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(cache.evictions.load(), 3) << "the waiter asks the cache on every pass";
    EXPECT_FALSE(granted.load()) << "600 + 400 must wait: the test is strictly less";
    held.reset();
    waiter.join();
    EXPECT_TRUE(granted.load());
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST(MemoryReserver, LoweringTheLimitEvictsUntilTheBytesFitAndZeroRequestsThenWait)
{
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    reserver.SetLimit(1000);
    for (int i = 0; i < 4; ++i)
    {
        cache.Keep(reserver.MakeAReservation(200));
    }
    reserver.SetLimit(900);
    EXPECT_EQ(cache.evictions.load(), 0) << "a limit at or above the use evicts nothing";
    reserver.SetLimit(800);
    EXPECT_EQ(cache.evictions.load(), 0);

    reserver.SetLimit(400);
    EXPECT_EQ(cache.evictions.load(), 2);
    EXPECT_EQ(reserver.GetUsed(), 400u);
    EXPECT_EQ(Profiler::Instance().GetReservedCache(), 400u);

    // The bytes in use equal the limit: even nothing does not fit until a block goes.
    MemoryReservation none = reserver.MakeAReservation(0);
    EXPECT_EQ(cache.evictions.load(), 3);
    EXPECT_EQ(reserver.GetUsed(), 200u);
}

TEST(MemoryReserver, RequestBeforeAnyLimitIsReportedAndGrantedInsteadOfWaitingForEver)
{
    MessageBoxScript boxes;
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    EXPECT_EQ(reserver.GetLimit(), 0u);
    {
        MemoryReservation r = reserver.MakeAReservation(64);
        ASSERT_EQ(boxes.AssertCount(), 1u);
        EXPECT_EQ(AssertText(boxes, 0), "Critical error. Trying to allocate more memory than "
                                        "allowed\nadditionalSpace < cacheSize - is false\n");
        EXPECT_EQ(cache.evictions.load(), 1);
        EXPECT_EQ(reserver.GetUsed(), 64u);
    }
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST(MemoryReserver, RequestNotSmallerThanTheLimitIsReportedOnceAndGranted)
{
    MessageBoxScript boxes;
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    reserver.SetLimit(100);
    MemoryReservation big = reserver.MakeAReservation(100);
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(reserver.GetUsed(), 100u);

    // The budget is over-committed now; the next request waits for the big one.
    std::atomic<bool> granted{false};
    std::thread waiter(
        [&]
        {
            MemoryReservation r = reserver.MakeAReservation(10);
            granted = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(granted.load());
    big = MemoryReservation();
    waiter.join();
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST(MemoryReserver, EmptyCallbackThrowsAndLeavesTheAccountsAlone)
{
    MemoryReserver reserver([] {}, nullptr);
    reserver.SetLimit(100);
    MemoryReservation fits = reserver.MakeAReservation(60);
    EXPECT_THROW(reserver.MakeAReservation(60), std::bad_function_call);
    EXPECT_EQ(reserver.GetUsed(), 60u);
    EXPECT_EQ(Profiler::Instance().GetThreadState(Profiler::CurrentThreadId()),
              int(Profiler::Working));

    MemoryReserver noNotification(nullptr, [] {});
    noNotification.SetLimit(100);
    EXPECT_THROW(noNotification.MakeAReservation(1), std::bad_function_call);
    EXPECT_EQ(noNotification.GetUsed(), 0u);
}

TEST(MemoryReserverImpl, ReleasingMoreThanIsInUseStopsAtZeroAndSaysSo)
{
    VeTest::LogCapture log;
    auto impl = std::make_shared<MemoryReserverImpl>();
    impl->Reset([] {}, [] {});
    impl->SetLimit(100);
    impl->Reserve(10);
    impl->Release(25);
    EXPECT_EQ(impl->GetUsed(), 0u);
    EXPECT_TRUE(log.Contains("E: "));
    EXPECT_TRUE(log.Contains("Released 25 bytes while only 10 were in use."));
    impl->Reserve(99);
    EXPECT_EQ(impl->GetUsed(), 99u) << "the budget still works after the bad release";
}

TEST(MemoryReserverImpl, TraceRecordsGoToAnAttachedFileOnly)
{
    VeTest::TempDir dir;
    auto impl = std::make_shared<MemoryReserverImpl>();
    int freed = 0;
    impl->Reset([] {}, [&] { ++freed == 1 ? impl->Release(50) : void(); });
    impl->SetLimit(100);
    impl->Reserve(50); // discarded: no file yet
    const std::string path = (dir / "trace.txt").string();
    ASSERT_TRUE(impl->OpenTrace(path));
    impl->Reserve(50); // 50 + 50 == 100: a shortage, then the free-block callback makes room

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // std::regex trips a false warning of this compiler; the records are checked
    // line by line instead, the clock stamps being any decimal numbers.
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
    {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5u) << text.str();
    auto stampThen = [](const std::string& line, const std::string& rest)
    {
        const size_t space = line.find(' ');
        return space != std::string::npos && space > 0 &&
               line.find_first_not_of("-0123456789") == space && line.substr(space) == rest;
    };
    EXPECT_TRUE(stampThen(lines[0], " Purge.")) << lines[0];
    EXPECT_EQ(lines[1], " Cache size: 100");
    EXPECT_EQ(lines[2].rfind(" Free ram: ", 0), 0u);
    EXPECT_GT(std::stoull(lines[2].substr(11)), 0u);
    EXPECT_EQ(lines[3], " Requested space: 50");
    EXPECT_TRUE(stampThen(lines[4], " Need to free memory. MemoryInUse: 50")) << lines[4];
    EXPECT_EQ(impl->GetUsed(), 50u);
}

namespace
{
// Counts what the claims give back.
class CountingReserver final : public IMemoryReserverImpl
{
public:
    void Reset(Callback, Callback) override {}
    void Reserve(size_t) override {}
    void SetLimit(size_t) override {}
    void Release(size_t bytes) override
    {
        ++releases;
        released += bytes;
    }
    size_t GetLimit() override { return 0; }
    size_t GetUsed() override { return 0; }
    int releases = 0;
    size_t released = 0;
};
} // namespace

TEST(MemoryReservation, ChildrenGiveTheirBytesToTheParentNotTheBudget)
{
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    reserver.SetLimit(10000);
    MemoryReservation parent = reserver.MakeAReservation(1000);
    {
        MemoryReservation child = parent.MakeAReservation(300);
        EXPECT_EQ(child.GetSize(), 300u);
        EXPECT_EQ(parent.GetSize(), 700u);
        MemoryReservation grandChild = child.MakeAReservation(100);
        EXPECT_EQ(child.GetSize(), 200u);
        EXPECT_EQ(reserver.GetUsed(), 1000u);
    }
    EXPECT_EQ(parent.GetSize(), 1000u);
    EXPECT_EQ(reserver.GetUsed(), 1000u);

    // A child keeps the parent's claim alive after the parent's last handle went.
    MemoryReservation child = parent.MakeAReservation(400);
    parent = MemoryReservation();
    EXPECT_EQ(reserver.GetUsed(), 1000u);
    child = MemoryReservation();
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST(MemoryReservation, MisuseIsReportedAndNeverWrapsTheCounts)
{
    MessageBoxScript boxes;
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    reserver.SetLimit(10000);

    MemoryReservation unset;
    MemoryReservation fromUnset = unset.MakeAReservation(10);
    ASSERT_EQ(boxes.AssertCount(), 2u) << "both checks fail on an uninitialised claim";
    EXPECT_EQ(AssertText(boxes, 0), "Uninitialized MemoryReservation was used!\n"
                                    "m_impl->m_reservationSize != 0 - is false\n");
    EXPECT_EQ(AssertText(boxes, 1), "Initial reservation happened to be not enough.\n"
                                    "size <= m_impl->m_reservationSize - is false\n");
    EXPECT_EQ(fromUnset.GetSize(), 0u);

    MemoryReservation parent = reserver.MakeAReservation(100);
    MemoryReservation tooBig = parent.MakeAReservation(150);
    EXPECT_EQ(boxes.AssertCount(), 3u);
    EXPECT_EQ(AssertText(boxes, 2), "Initial reservation happened to be not enough.\n"
                                    "size <= m_impl->m_reservationSize - is false\n");
    EXPECT_EQ(tooBig.GetSize(), 100u) << "the child gets what is left";
    EXPECT_EQ(parent.GetSize(), 0u);
    tooBig = MemoryReservation();
    parent = MemoryReservation();
    EXPECT_EQ(reserver.GetUsed(), 0u) << "exactly what was taken comes back";

    MemoryReservation other = reserver.MakeAReservation(50);
    MemoryReservation split = other.SplitOff(80);
    EXPECT_EQ(split.GetSize(), 50u);
    EXPECT_EQ(other.GetSize(), 0u);
    EXPECT_EQ(boxes.AssertCount(), 3u) << "splitting off too much is not checked";
}

TEST(MemoryReservation, SplitOffMovesBytesToTheSameBudget)
{
    MessageBoxScript boxes;
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    reserver.SetLimit(10000);
    MemoryReservation whole = reserver.MakeAReservation(1000);
    MemoryReservation part = whole.SplitOff(250);
    EXPECT_EQ(whole.GetSize(), 750u);
    EXPECT_EQ(part.GetSize(), 250u);
    whole = MemoryReservation();
    EXPECT_EQ(reserver.GetUsed(), 250u) << "the split-off part goes back on its own";
    part = MemoryReservation();
    EXPECT_EQ(reserver.GetUsed(), 0u);

    MemoryReservation unset;
    MemoryReservation empty = unset.SplitOff(0);
    EXPECT_EQ(boxes.AssertCount(), 0u);
    EXPECT_EQ(empty.GetSize(), 0u);
    MemoryReservation alsoEmpty = unset.SplitOff(8);
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0), "Uninitialized MemoryReservation was used!\n"
                                    "m_impl->m_reservationSize != 0 || size == 0 - is false\n");
    EXPECT_EQ(alsoEmpty.GetSize(), 0u);
}

TEST(MemoryReservation, ClaimThatDroppedToZeroReleasesNothing)
{
    auto counter = std::make_shared<CountingReserver>();
    {
        MemoryReservation r(std::make_shared<MemoryReservationImpl>(64, counter));
        MemoryReservation all = r.SplitOff(64);
        r = MemoryReservation();
        EXPECT_EQ(counter->releases, 0);
    }
    EXPECT_EQ(counter->releases, 1);
    EXPECT_EQ(counter->released, 64u);
    {
        MemoryReservation r(std::make_shared<MemoryReservationImpl>(0, counter));
    }
    EXPECT_EQ(counter->releases, 1);
}

TEST(MemoryReservation, ReservationsFromManyThreadsStayWithinTheLimit)
{
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    const size_t limit = 350; // three claims of 100 fit at once, never four
    reserver.SetLimit(limit);
    std::atomic<size_t> worst{0};
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 40; ++i)
                {
                    MemoryReservation r = reserver.MakeAReservation(100);
                    const int now = ++inside;
                    int seen = mostInside.load();
                    while (now > seen && !mostInside.compare_exchange_weak(seen, now))
                    {
                    }
                    size_t used = reserver.GetUsed();
                    size_t was = worst.load();
                    while (used > was && !worst.compare_exchange_weak(was, used))
                    {
                    }
                    std::this_thread::yield();
                    --inside;
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_LE(worst.load(), 300u);
    EXPECT_LE(mostInside.load(), 3);
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST(MemoryReservation, ChildrenCarvedAndDroppedOnManyThreadsLoseNoBytes)
{
    FakeCache cache;
    MemoryReserver reserver = cache.MakeReserver();
    reserver.SetLimit(1 << 30);
    MemoryReservation parent = reserver.MakeAReservation(8 * 1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [parent]() mutable
            {
                for (int i = 0; i < 2000; ++i)
                {
                    MemoryReservation child = parent.MakeAReservation(1 + i % 7);
                    MemoryReservation part = child.SplitOff(1);
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(parent.GetSize(), 8000u);
    parent = MemoryReservation();
    EXPECT_EQ(reserver.GetUsed(), 0u);
}
