// Broken and hostile files: each must end in a logged error and a reader that has
// nothing to read (or whatever it can still read), never in a crash, a hang or a
// read outside a buffer (the tests run under AddressSanitizer).
#include "DicomTestSupport.h"
#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace DicomTest;

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Opens the file and reads every plane it claims to have. The reader either
// serves planes of its size or reports nothing with an error in the log.
void OpenAndReadEverything(const std::string& path, const std::string& label)
{
    VeTest::LogCapture log;
    DICOMReader reader;
    reader.OpenFiles({path});
    const glm::ivec3 size = reader.GetSize();
    if (size == glm::ivec3(0))
    {
        EXPECT_TRUE(log.Contains("E: ")) << label << ": nothing to read and nothing logged";
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(0, 0, 1), 0).Valid()) << label;
        return;
    }
    ASSERT_GT(size.x, 0) << label;
    ASSERT_GT(size.y, 0) << label;
    ASSERT_GT(size.z, 0) << label;
    for (int z = 0; z < std::min(size.z, 4); ++z)
    {
        const Raster plane =
            reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
        EXPECT_TRUE(plane.Valid()) << label << " plane " << z;
        EXPECT_EQ(plane.GetSize(), glm::ivec3(size.x, size.y, 1)) << label;
    }
    reader.GetNIfTIAffine();
    reader.GetDCMBiasAndScale();
    reader.GetWindowString();
}

class DICOMHostileInput : public ::testing::Test
{
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = m_dir / name;
        WriteAll(path, bytes);
        return path.string();
    }

    // The reader has nothing and the log names the file and the reason.
    void ExpectRefused(const std::string& path, const std::string& reason)
    {
        VeTest::LogCapture log;
        DICOMReader reader;
        reader.OpenFiles({path});
        EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << path;
        EXPECT_TRUE(log.Contains(reason)) << path << ":\n" << log.Text();
    }

    static DicomWriter Valid()
    {
        DicomWriter w;
        w.Text(0x0008, 0x0060, "CS", "MR").Image(2, 3, 16, 16, false);
        return w;
    }

    VeTest::TempDir m_dir;
};
} // namespace

TEST_F(DICOMHostileInput, EmptyWrongMagicFoldersAndPipes)
{
    ExpectRefused(Write("empty.dcm", ""), "too small to be DICOM");
    ExpectRefused(Write("text.dcm", std::string(4000, 'A')),
                  "neither the DICOM preamble nor a data set");
    ExpectRefused(m_dir.Path().string(), "not a file that can be opened");
    // A named pipe would block a reader that opened it.
    const std::string pipe = (m_dir / "pipe.dcm").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ExpectRefused(pipe, "not a file that can be opened");
}

TEST_F(DICOMHostileInput, AbsurdLengthsAndOffsets)
{
    struct Case
    {
        std::string name;
        DicomWriter writer;
        std::string reason;
    };
    std::vector<Case> cases;
    {
        DicomWriter w = Valid();
        w.Header(0x0009, 0x0010, "OB", 0xFFFFFFF0u).Raw("tiny");
        cases.push_back({"hugeOB", w, "truncated or malformed"});
    }
    {
        DicomWriter w(Syntax::ImplicitLittle);
        w.Image(2, 3, 16, 16, false).Header(0x0010, 0x0010, "PN", 0x7FFFFFFFu).Raw("x");
        cases.push_back({"hugeImplicit", w, "truncated or malformed"});
    }
    {
        DicomWriter w = Valid();
        w.Header(0x0020, 0x0032, "UT", 0xFFFFFFF0u).Raw("1\\2\\3");
        cases.push_back({"hugeStoredText", w, "truncated or malformed"});
    }
    {
        DicomWriter w(Syntax::ImplicitLittle);
        w.Header(0x0028, 0x0008, "IS", 0xFFFFFFF0u).Raw("12");
        cases.push_back({"hugeNumber", w, "truncated or malformed"});
    }
    {
        // Pixel data cut short.
        DicomWriter w = Valid();
        w.Header(0x7FE0, 0x0010, "OW", 12).Raw(std::string(6, 'p'));
        cases.push_back({"pixelsPastEnd", w, "pixel data is truncated"});
    }
    {
        // An image of 65535 x 65535 x 100000 16-bit samples does not fit 32 bits.
        DicomWriter w;
        w.Image(65535, 65535, 16, 16, false, 1, 100000).Pixels(std::vector<uint8_t>(64), 2);
        cases.push_back({"hugeImage", w, "larger than 4 GiB"});
    }
    {
        DicomWriter w;
        w.Image(300, 300, 16, 16, false, 1, 20000).Pixels(std::vector<uint8_t>(64), 2);
        cases.push_back({"manyFrames", w, "pixel data is truncated"});
    }
    for (const Case& c : cases)
    {
        ExpectRefused(Write(c.name + ".dcm", c.writer.Data()), c.reason);
    }

    // A meta group length that points past the end of the file.
    std::string file = Valid().Pixels(std::vector<uint8_t>(12, 1), 2).Data();
    file[132 + 8] = '\xFF';
    file[132 + 9] = '\xFF';
    file[132 + 10] = '\xFF';
    ExpectRefused(Write("metaPastEnd.dcm", file), "truncated or malformed");
}

TEST_F(DICOMHostileInput, DeepLoopingAndUnclosedSequences)
{
    // Ten thousand sequences nested in one another.
    DicomWriter deep;
    for (int i = 0; i < 10000; ++i)
    {
        deep.Header(0x0008, 0x1140, "SQ", 0xFFFFFFFFu).Item();
    }
    deep.Image(2, 3, 16, 16, false).Pixels(std::vector<uint8_t>(12, 1), 2);
    ExpectRefused(Write("deep.dcm", deep.Data()), "truncated or malformed");

    // A sequence whose content is not an item would be read at the same place for ever.
    DicomWriter looping;
    looping.Header(0x0008, 0x1140, "SQ", 0xFFFFFFFFu).US(0x0028, 0x0010, 2);
    looping.Image(2, 3, 16, 16, false).Pixels(std::vector<uint8_t>(12, 1), 2);
    ExpectRefused(Write("looping.dcm", looping.Data()), "truncated or malformed");

    // Items and sequences never closed: the walk reaches the end of the file.
    for (Syntax syntax : {Syntax::ExplicitLittle, Syntax::ImplicitLittle})
    {
        DicomWriter open(syntax);
        open.Image(2, 3, 16, 16, false);
        open.Header(0x0008, 0x1140, "SQ", 0xFFFFFFFFu).Item().Item().US(0x0028, 0x0010, 2);
        open.Pixels(std::vector<uint8_t>(12, 1), 2);
        ExpectRefused(Write("open.dcm", open.Data()), "no pixel data");
    }

    // Encapsulated pixel data whose items never end, and an item of absurd length.
    DicomWriter encapsulated;
    encapsulated.TransferSyntax("1.2.840.10008.1.2.4.90").Image(2, 3, 8, 8, false);
    encapsulated.Header(0x0009, 0x0010, "OB", 0xFFFFFFFFu).Item(0xFFFFFF00u).Raw("abcd");
    ExpectRefused(Write("encapsulated.dcm", encapsulated.Data()), "truncated or malformed");
}

TEST_F(DICOMHostileInput, TruncatedRealFiles)
{
    const std::vector<std::string> samples = {
        "MR_small.dcm", "MR_small_implicit.dcm",     "MR_small_bigendian.dcm",
        "CT_small.dcm", "MR_small_jp2klossless.dcm", "SC_rgb_jpeg_dcmtk.dcm",
        "no_meta.dcm",  "JPGExtended.dcm",
    };
    for (const std::string& name : samples)
    {
        const std::string bytes = ReadAll(Sample(name));
        ASSERT_FALSE(bytes.empty()) << name;
        // Dense cuts through the header, sparser ones through the pixel data.
        std::vector<size_t> cuts;
        for (size_t cut = 0; cut < std::min<size_t>(bytes.size(), 1200); cut += 7)
        {
            cuts.push_back(cut);
        }
        const size_t step = std::max<size_t>(1, bytes.size() / 40);
        for (size_t cut = 1200; cut < bytes.size(); cut += step)
        {
            cuts.push_back(cut);
        }
        cuts.push_back(bytes.size() - 1);
        const std::string path = (m_dir / ("cut_" + name)).string();
        for (size_t cut : cuts)
        {
            WriteAll(path, bytes.substr(0, cut));
            OpenAndReadEverything(path, name + " cut at " + std::to_string(cut));
            if (HasFatalFailure())
            {
                return;
            }
        }
    }
    EXPECT_TRUE(TemporaryCopies().empty());
}

TEST_F(DICOMHostileInput, RealFilesWithFlippedBytes)
{
    struct Sample
    {
        std::string name;
        int variants;
    };
    const Sample samples[] = {
        {"MR_small.dcm", 150}, {"MR_small_implicit.dcm", 100},     {"MR_small_bigendian.dcm", 100},
        {"CT_small.dcm", 100}, {"MR_small_jp2klossless.dcm", 100}, {"SC_rgb_jpeg_dcmtk.dcm", 40},
    };
    std::mt19937 random(20240229);
    for (const Sample& s : samples)
    {
        const std::string bytes = ReadAll(DicomTest::Sample(s.name));
        ASSERT_FALSE(bytes.empty()) << s.name;
        // The header and the start of the pixel data hold what matters to a reader.
        const size_t span = std::min<size_t>(bytes.size(), 2048);
        const std::string path = (m_dir / ("flip_" + s.name)).string();
        for (int v = 0; v < s.variants; ++v)
        {
            std::string mutated = bytes;
            const int flips = 1 + int(random() % 4);
            std::string what;
            for (int f = 0; f < flips; ++f)
            {
                const size_t at = random() % span;
                const char value = char(random() % 256);
                mutated[at] = value;
                // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code,
                // on a path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
                what += " " + std::to_string(at) + "=" + std::to_string(uint8_t(value));
#pragma GCC diagnostic pop
            }
            WriteAll(path, mutated);
            OpenAndReadEverything(path, s.name + what);
            if (HasFatalFailure())
            {
                return;
            }
        }
    }
    EXPECT_TRUE(TemporaryCopies().empty());
}
