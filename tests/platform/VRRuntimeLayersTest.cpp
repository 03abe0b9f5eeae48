// The default VR runtime layers: neither runtime exists on this platform, and both say so.
#include "platform/OculusRuntime.h"
#include "platform/OpenVRRuntime.h"

#include <gtest/gtest.h>

TEST(OpenVRRuntimeLayer, TheDefaultRuntimeDoesNotStartAndSaysWhy)
{
    auto runtime = Platform::GetOpenVRRuntime();
    ASSERT_TRUE(runtime);
    Platform::OpenVRInitError error = Platform::kOpenVRInitNone;
    EXPECT_EQ(runtime->VR_InitInternal2(error, Platform::OpenVRApplicationType::Scene, nullptr),
              0u);
    EXPECT_NE(error, Platform::kOpenVRInitNone);
    EXPECT_EQ(runtime->VR_GetVRInitErrorAsEnglishDescription(error),
              "the OpenVR runtime is not available on this system");
    EXPECT_EQ(runtime->GetSystemInterface(Platform::kOpenVRSystemVersion, error), nullptr);
    EXPECT_EQ(runtime->GetCompositorInterface(Platform::kOpenVRCompositorVersion, error), nullptr);
    runtime->VR_ShutdownInternal();
}

TEST(OpenVRRuntimeLayer, AnInstalledRuntimeServesUntilTheDefaultComesBack)
{
    auto fallback = Platform::GetOpenVRRuntime();
    auto other = std::shared_ptr<Platform::OpenVRRuntime>(fallback.get(), [](auto*) {});
    EXPECT_EQ(Platform::SetOpenVRRuntime(other), fallback);
    EXPECT_EQ(Platform::GetOpenVRRuntime(), other);
    EXPECT_EQ(Platform::SetOpenVRRuntime(nullptr), other);
    EXPECT_EQ(Platform::GetOpenVRRuntime(), fallback);
}

TEST(OculusRuntimeLayer, TheDefaultRuntimeHasNoSessionNoHeadsetAndSaysWhy)
{
    auto runtime = Platform::GetOculusRuntime();
    ASSERT_TRUE(runtime);
    EXPECT_TRUE(Platform::OculusFailed(runtime->ovr_Initialize()));
    Platform::OculusSession session = nullptr;
    EXPECT_TRUE(Platform::OculusFailed(runtime->ovr_Create(session)));
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(runtime->ovr_GetHmdDesc(nullptr).type, int32_t(Platform::OculusHmdType::None));
    EXPECT_EQ(runtime->ovr_GetLastErrorInfo().errorString,
              "the Oculus runtime is not available on this system");
    Platform::OculusTextureSwapChain chain = nullptr;
    EXPECT_TRUE(Platform::OculusFailed(runtime->ovr_CreateTextureSwapChainGL(nullptr, {}, chain)));
    EXPECT_EQ(chain, nullptr);
    runtime->ovr_Shutdown();
}
