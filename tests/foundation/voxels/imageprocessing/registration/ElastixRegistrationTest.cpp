#include "foundation/voxels/imageprocessing/registration/ElastixRegistration.h"

#include "foundation/voxels/imageprocessing/registration/detail/SeriesVolume.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace
{
const VeTest::PythonFixtures& Series()
{
    static const VeTest::PythonFixtures fixtures((VE_TEST_SOURCE_DIR / "make_series.py").string());
    return fixtures;
}

std::vector<std::string> Slices(const std::string& series, int count = 4)
{
    std::vector<std::string> files;
    for (int z = 0; z < count; ++z)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "z%02d.tif", z);
        files.push_back(Series().File(series + "/" + name));
    }
    return files;
}

// A registration program of the test's own on PATH for the scope of a test: it
// hands the moving image back unchanged, after waiting for the test's go-ahead when
// `gated` (each run k makes "started-k" in the gate folder and waits for "release-k").
class FakeElastix
{
public:
    explicit FakeElastix(const std::string& body)
    {
        const std::filesystem::path program = m_bin / "elastix";
        std::ofstream(program) << "#!/bin/sh\nout=''; moving=''\n"
                                  "while [ $# -gt 0 ]; do case \"$1\" in -out) out=\"$2\"; shift;;"
                                  " -m) moving=\"$2\"; shift;; esac; shift; done\n"
                               << body;
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const char* old = std::getenv("PATH");
        m_oldPath = old ? old : "";
        setenv("PATH", (m_bin.Path().string() + ":" + m_oldPath).c_str(), 1);
    }
    ~FakeElastix() { setenv("PATH", m_oldPath.c_str(), 1); }
    FakeElastix(const FakeElastix&) = delete;
    FakeElastix& operator=(const FakeElastix&) = delete;

    static std::string Gated(const std::filesystem::path& gate)
    {
        const std::string g = gate.string();
        return "k=$(ls '" + g + "' | grep -c started)\ntouch '" + g + "/started-'$k\n" +
               "while [ ! -e '" + g + "/release-'$k ]; do sleep 0.01; done\n" +
               "cp \"$moving\" \"$out/result.2.mha\"\n";
    }

private:
    VeTest::TempDir m_bin;
    std::string m_oldPath;
};

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

float Finish(ElastixRegistration& registration)
{
    EXPECT_TRUE(WaitFor([&] { return registration.GetProgress() >= 1.0f; }));
    return registration.GetProgress();
}

size_t FilesIn(const std::filesystem::path& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
    {
        ++count;
    }
    return count;
}
} // namespace

TEST(ElastixRegistration, ProgressClimbsPerWrittenImageAndFilesAreUInt16)
{
    ASSERT_TRUE(Series().Written()) << Series().File("python.log");
    VeTest::TempDir out;
    VeTest::TempDir gate;
    FakeElastix elastix(FakeElastix::Gated(gate.Path()));
    ElastixRegistration registration;
    EXPECT_EQ(registration.GetProgress(), 0.0f);
    ASSERT_TRUE(registration.AddImageSeries(Slices("uint8")));
    ASSERT_TRUE(registration.AddImageSeries(Slices("int16")));
    ASSERT_TRUE(registration.AddImageSeries({Series().File("volume.tif")}));
    const std::vector<std::string> targets = {
        (out / "fixed.tif").string(), (out / "one.nrrd").string(), (out / "two.mha").string()};
    ASSERT_TRUE(registration.WriteRegisteredFiles(targets));
    // A second job is refused while one runs.
    EXPECT_FALSE(registration.WriteRegisteredFiles(targets));

    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(gate / "started-0"); }));
    EXPECT_FLOAT_EQ(registration.GetProgress(), 0.1f);
    EXPECT_TRUE(std::filesystem::exists(targets[0]));
    EXPECT_FALSE(std::filesystem::exists(targets[1]));
    std::ofstream(gate / "release-0");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(gate / "started-1"); }));
    EXPECT_NEAR(registration.GetProgress(), 0.55f, 1e-6f);
    std::ofstream(gate / "release-1");
    EXPECT_EQ(Finish(registration), 1.0f);
    EXPECT_FALSE(registration.HasFailed()) << registration.GetFailureReason();

    // Every target whole, nothing else left beside them.
    EXPECT_EQ(FilesIn(out.Path()), 3u);
    for (const std::string& target : targets)
    {
        Ve::Result<RegistrationDetail::VolumeInfo> info = RegistrationDetail::DescribeFile(target);
        ASSERT_TRUE(info) << info.Reason();
        EXPECT_EQ(info->sampleType, "unsigned_short") << target;
        EXPECT_EQ(info->size, (std::array<size_t, 3>{24, 20, 4})) << target;
    }
}

TEST(ElastixRegistration, ASecondJobWritesTheSameFilesAsTheFirst)
{
    ASSERT_TRUE(Series().Written());
    VeTest::TempDir out;
    FakeElastix elastix("cp \"$moving\" \"$out/result.2.mha\"\n");
    ElastixRegistration registration;
    ASSERT_TRUE(registration.AddImageSeries(Slices("int16")));
    ASSERT_TRUE(registration.AddImageSeries(Slices("uint8")));
    auto bytes = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<std::string> first;
    VeTest::LogCapture log;
    for (int job = 0; job < 2; ++job)
    {
        ASSERT_TRUE(registration.WriteRegisteredFiles(
            {(out / "fixed.mha").string(), (out / "moving.mha").string()}))
            << "job " << job << ": " << log.Text();
        EXPECT_EQ(Finish(registration), 1.0f);
        EXPECT_FALSE(registration.HasFailed()) << registration.GetFailureReason();
        const std::vector<std::string> now = {bytes(out / "fixed.mha"), bytes(out / "moving.mha")};
        if (job == 0)
        {
            first = now;
        }
        // The signed fixed image held by the object is not shifted by a job.
        EXPECT_EQ(now, first) << "job " << job;
    }
}

TEST(ElastixRegistration, JobsWithNothingToRegister)
{
    ASSERT_TRUE(Series().Written());
    VeTest::TempDir out;
    {
        ElastixRegistration none;
        EXPECT_TRUE(none.WriteRegisteredFiles({}));
        EXPECT_EQ(Finish(none), 1.0f);
        EXPECT_FALSE(none.HasFailed());
    }
    ElastixRegistration one;
    ASSERT_TRUE(one.AddImageSeries(Slices("uint8")));
    VeTest::LogCapture log;
    EXPECT_TRUE(one.WriteRegisteredFiles({(out / "fixed.tif").string()}));
    EXPECT_EQ(Finish(one), 1.0f);
    EXPECT_TRUE(one.HasFailed());
    EXPECT_NE(one.GetFailureReason().find("nothing to register"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out / "fixed.tif"));
}

TEST(ElastixRegistration, FailuresOfTheRegistrationProgramEndTheJobWithTheirReason)
{
    ASSERT_TRUE(Series().Written());
    struct Case
    {
        const char* body; // null: no program on PATH
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, "elastix is not installed"},
        {"echo 'ERROR: the moving image has no overlap' > \"$out/elastix.log\"; exit 1",
         "ERROR: the moving image has no overlap"},
        {"kill -SEGV $$", "signal 11"},
        {"exit 0", "no result image"},
    };
    for (const Case& c : cases)
    {
        VeTest::TempDir out;
        std::unique_ptr<FakeElastix> program;
        const char* old = std::getenv("PATH");
        const std::string oldPath = old ? old : "";
        if (c.body)
        {
            program = std::make_unique<FakeElastix>(c.body);
        }
        else
        {
            setenv("PATH", "/nonexistent", 1);
        }
        ElastixRegistration registration;
        ASSERT_TRUE(registration.AddImageSeries(Slices("uint8")));
        ASSERT_TRUE(registration.AddImageSeries(Slices("float")));
        VeTest::LogCapture log;
        ASSERT_TRUE(registration.WriteRegisteredFiles(
            {(out / "fixed.tif").string(), (out / "moving.tif").string()}));
        EXPECT_EQ(Finish(registration), 1.0f);
        setenv("PATH", oldPath.c_str(), 1);
        EXPECT_TRUE(registration.HasFailed());
        EXPECT_NE(registration.GetFailureReason().find(c.reason), std::string::npos)
            << registration.GetFailureReason();
        EXPECT_TRUE(log.Contains("Image registration failed: "));
        // The fixed image was whole before the registration began; no half file.
        EXPECT_TRUE(std::filesystem::exists(out / "fixed.tif"));
        EXPECT_FALSE(std::filesystem::exists(out / "moving.tif"));
        EXPECT_EQ(FilesIn(out.Path()), 1u);
    }
}

TEST(ElastixRegistration, SeriesThatAreNotOneVolumeAreRefusedWithTheirReason)
{
    ASSERT_TRUE(Series().Written());
    struct Case
    {
        std::vector<std::string> files;
        const char* reason;
    };
    const Case cases[] = {
        {{}, "has no file"},
        {{Series().File("missing.tif")}, "missing.tif is not a file"},
        {{Series().Path().string()}, "is not a file"},
        {{Series().File("notimage.tif")}, "notimage.tif"},
        {Slices("mixed_size", 2), "must agree in size and sample type"},
        {Slices("mixed_type", 2), "must agree in size and sample type"},
        {{Series().File("volume.tif"), Series().File("volume.tif")}, "holds several"},
        {{std::string("a\0b", 3)}, "malformed file name"},
    };
    ElastixRegistration registration;
    for (const Case& c : cases)
    {
        try
        {
            registration.AddImageSeries(c.files);
            ADD_FAILURE() << "accepted: " << c.reason;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // Nothing was appended: a one-image job has one target.
    EXPECT_FALSE(registration.WriteRegisteredFiles({"x.tif"}));
}

TEST(ElastixRegistration, CountsAndTargetsAreCheckedBeforeAnyJob)
{
    ASSERT_TRUE(Series().Written());
    VeTest::TempDir out;
    ElastixRegistration registration;
    VeTest::LogCapture log;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(registration.AddImageSeries(Slices("uint8")));
    }
    EXPECT_FALSE(registration.AddImageSeries(Slices("uint8")));
    EXPECT_TRUE(log.Contains("E: Cannot register more than four images.\n"));

    const std::string a = (out / "a.tif").string();
    const std::string b = (out / "b.tif").string();
    const std::string c = (out / "c.tif").string();
    struct Case
    {
        std::vector<std::string> targets;
        const char* message;
    };
    const Case cases[] = {
        {{a, b, c},
         "Number of target paths given for registration must match number of images "
         "for registration."},
        {{a, b, c, (out / "missing" / "d.tif").string()}, "does not exist"},
        {{a, b, c, (out / "d.png").string()}, "cannot hold a volume"},
        {{a, b, c, (out / "d.unknown").string()}, "no image writer knows"},
        {{a, b, c, out.Path().string()}, "is a folder"},
        {{a, b, c, (out / "." / "c.tif").string()}, "same file"},
    };
    for (const Case& k : cases)
    {
        log.Clear();
        EXPECT_FALSE(registration.WriteRegisteredFiles(k.targets)) << k.message;
        EXPECT_TRUE(log.Contains(k.message)) << log.Text();
        EXPECT_EQ(registration.GetProgress(), 0.0f);
    }
    EXPECT_EQ(FilesIn(out.Path()), 0u);
}

TEST(ElastixRegistration, AJobOutlivesItsObject)
{
    ASSERT_TRUE(Series().Written());
    VeTest::TempDir out;
    VeTest::TempDir gate;
    FakeElastix elastix(FakeElastix::Gated(gate.Path()));
    {
        ElastixRegistration registration;
        ASSERT_TRUE(registration.AddImageSeries(Slices("uint8")));
        ASSERT_TRUE(registration.AddImageSeries(Slices("uint8")));
        ASSERT_TRUE(registration.WriteRegisteredFiles(
            {(out / "fixed.tif").string(), (out / "moving.tif").string()}));
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(gate / "started-0"); }));
    }
    std::ofstream(gate / "release-0");
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(out / "moving.tif"); }));
}
