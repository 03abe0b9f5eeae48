#include "common/Result.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace
{

Ve::Result<int> Halve(int v)
{
    if (v % 2 != 0)
        return Ve::Result<int>::Error("odd: " + std::to_string(v));
    return v / 2;
}

TEST(Result, CarriesEitherAValueOrTheReasonThereIsNone)
{
    const auto even = Halve(8);
    ASSERT_TRUE(even);
    EXPECT_EQ(*even, 4);
    EXPECT_TRUE(even.GetStatus().IsOk());

    const auto odd = Halve(7);
    EXPECT_FALSE(odd);
    EXPECT_EQ(odd.Reason(), "odd: 7");
    EXPECT_EQ(odd.ValueOr(-1), -1);
}

TEST(Result, AFailureBuiltFromASuccessfulStatusIsStillAFailure)
{
    const Ve::Result<int> r(Ve::Status::Ok());
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.Reason().empty());
}

TEST(Result, HoldsMoveOnlyValues)
{
    Ve::Result<std::unique_ptr<int>> r(std::make_unique<int>(3));
    ASSERT_TRUE(r);
    std::unique_ptr<int> taken = std::move(r).Value();
    EXPECT_EQ(*taken, 3);
}

TEST(Result, CatchingTurnsAThrownFaultIntoItsReason)
{
    const Ve::Result<int> value = Ve::Catching([] { return 5; });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 5);
    const Ve::Result<int> thrown =
        Ve::Catching([]() -> int { throw std::runtime_error("the header is cut short"); });
    EXPECT_FALSE(thrown);
    EXPECT_EQ(thrown.Reason(), "the header is cut short");
}

TEST(Status, IsOkUnlessMadeAsAnError)
{
    EXPECT_TRUE(Ve::Status());
    EXPECT_TRUE(Ve::Status::Ok().Reason().empty());
    const Ve::Status failed = Ve::Status::Error("disk full");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Reason(), "disk full");
}

} // namespace
