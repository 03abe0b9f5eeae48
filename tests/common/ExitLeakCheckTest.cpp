// The leak check that ends every sanitized test program, over the case that made it crash
// after passed tests: a thread-local block of a loaded library that the allocator put 16
// bytes past a page boundary (tests/support/SanitizerDefaults.cpp).
#include "platform/ChildProcess.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const kReportVariable = "VE_TLS_PROBE_REPORT";

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// In a thread of its own: small chunks are taken until the allocator's next one would
// start 16 bytes past a page boundary, and then the probe's block is touched, which glibc
// allocates there. On success the thread stays alive to the end of the process, so the
// leak check at exit meets the block; otherwise another thread tries again.
bool PlaceProbeBlockPastAPageBoundary(char* (*probe)())
{
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        bool placed = false;
        bool done = false;
        std::mutex mutex;
        std::condition_variable changed;
        std::thread thread(
            [&]
            {
                std::vector<void*> held;
                uintptr_t previous = 0;
                bool hit = false;
                for (int i = 0; i < 8192; ++i)
                {
                    void* chunk = std::malloc(32);
                    held.push_back(chunk);
                    const uintptr_t at = reinterpret_cast<uintptr_t>(chunk);
                    const uintptr_t stride = at - previous;
                    previous = at;
                    if (stride > 0 && stride <= 256 && (at + stride) % 4096 == 16)
                    {
                        hit = reinterpret_cast<uintptr_t>(probe()) % 4096 == 16;
                        break;
                    }
                }
                for (void* chunk : held)
                    std::free(chunk);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    placed = hit;
                    done = true;
                    changed.notify_one();
                }
                // Only the thread's own state from here on: the caller's is gone.
                while (hit)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return done; });
        if (placed)
        {
            thread.detach();
            return true;
        }
        lock.unlock();
        thread.join();
    }
    return false;
}
} // namespace

TEST(TestProgramExit, TheLeakCheckSurvivesAThreadLocalBlockThatStartsPastAPageBoundary)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "built without the address sanitizer: no leak check runs at exit";
#endif
    if (const char* report = std::getenv(kReportVariable))
    {
        // The child's part: place the block, then end as every test program ends.
        void* library = dlopen(VeTest::TlsProbeLibrary().c_str(), RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        auto probe = reinterpret_cast<char* (*)()>(dlsym(library, "VeTlsProbeBlock"));
        ASSERT_NE(probe, nullptr);
        std::ofstream(report) << (PlaceProbeBlockPastAPageBoundary(probe) ? "placed" : "missed");
        return;
    }
    VeTest::TempDir folder;
    setenv(kReportVariable, (folder / "report").c_str(), 1);
    Platform::ProgramRun run;
    run.outputFile = folder / "output";
    run.timeout = std::chrono::minutes(2);
    const testing::TestInfo* self = testing::UnitTest::GetInstance()->current_test_info();
    const Platform::ProgramEnd end = Platform::RunProgram(
        std::filesystem::read_symlink("/proc/self/exe"),
        {std::string("--gtest_filter=") + self->test_suite_name() + "." + self->name()}, run);
    unsetenv(kReportVariable);

    ASSERT_EQ(FileText(folder / "report"), "placed")
        << "the allocator put the block elsewhere, so the run shows nothing";
    const std::string output = FileText(folder / "output");
    EXPECT_TRUE(end.Succeeded()) << end.message << "\n" << output;
    EXPECT_EQ(output.find("LeakSanitizer has encountered a fatal error"), std::string::npos)
        << output;
}
