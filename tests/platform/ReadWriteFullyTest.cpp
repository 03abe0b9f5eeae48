#include "platform/ReadWriteFully.h"
#include "support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

TEST(ReadWriteFully, MovesExactlyTheBytesAtTheOffsetAndLeavesThePositionAlone)
{
    VeTest::TempDir dir;
    const int fd = ::open((dir / "data.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string big(3 << 20, 'v'); // more than one system call may take at once
    ASSERT_TRUE(Platform::WriteFully(fd, "head", 4, 0));
    ASSERT_TRUE(Platform::WriteFully(fd, big.data(), big.size(), 10));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);

    std::string back(big.size(), '\0');
    ASSERT_TRUE(Platform::ReadFully(fd, back.data(), back.size(), 10));
    EXPECT_TRUE(back == big);
    char gap[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    ASSERT_TRUE(Platform::ReadFully(fd, gap, sizeof(gap), 4));
    EXPECT_EQ(std::string(gap, sizeof(gap)), std::string(6, '\0'));

    // The file ends first: a failure without a system error.
    const Ve::Status past = Platform::ReadFully(fd, gap, sizeof(gap), 10 + big.size() - 2);
    EXPECT_FALSE(past);
    EXPECT_EQ(past.Code(), 0);
    EXPECT_FALSE(past.Reason().empty());
    EXPECT_TRUE(Platform::ReadFully(fd, gap, 0, uint64_t(1) << 63));
    EXPECT_EQ(Platform::ReadFully(fd, gap, 4, uint64_t(1) << 63).Code(), EINVAL);
    ::close(fd);

    EXPECT_EQ(Platform::ReadFully(fd, gap, 4, 0).Code(), EBADF);
    EXPECT_EQ(Platform::WriteFully(fd, gap, 4, 0).Code(), EBADF);
}
