#include "common/Result.h"

#include <gtest/gtest.h>
#include <memory>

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

TEST(Status, IsOkUnlessMadeAsAnError)
{
    EXPECT_TRUE(Ve::Status());
    EXPECT_TRUE(Ve::Status::Ok().Reason().empty());
    const Ve::Status failed = Ve::Status::Error("disk full");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Reason(), "disk full");
}

} // namespace
