#include "platform/ModulePath.h"

#include <gtest/gtest.h>
#include <ios>

namespace
{
int LocalFunction()
{
    return 1;
}
} // namespace

TEST(ModulePath, FindsTheExecutableAndTheLibraryHoldingAnAddress)
{
    const std::filesystem::path exe = Platform::GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(exe));
    EXPECT_EQ(exe.filename(), "ve_platform_tests");

    EXPECT_EQ(Platform::GetModulePath(reinterpret_cast<const void*>(&LocalFunction)),
              std::filesystem::weakly_canonical(exe));
    // A function of the shared C++ runtime lies in that library, not in the executable.
    const std::filesystem::path runtime =
        Platform::GetModulePath(reinterpret_cast<const void*>(&std::ios_base::sync_with_stdio));
    EXPECT_NE(runtime.filename().string().find("libstdc++"), std::string::npos) << runtime;
    EXPECT_TRUE(Platform::GetModulePath(nullptr).empty());
}
