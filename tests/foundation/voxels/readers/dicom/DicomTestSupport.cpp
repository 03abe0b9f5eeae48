#include "DicomTestSupport.h"
#include "support/ProjectPaths.h"

#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace DicomTest
{
namespace
{
const char* DefaultSyntax(Syntax syntax)
{
    switch (syntax)
    {
    case Syntax::ImplicitLittle:
        return "1.2.840.10008.1.2";
    case Syntax::ExplicitBig:
        return "1.2.840.10008.1.2.2";
    case Syntax::ExplicitLittle:
        break;
    }
    return "1.2.840.10008.1.2.1";
}

bool LongForm(const std::string& vr)
{
    for (const char* code : {"OB", "OW", "OF", "SQ", "UT", "UN", "OD", "OL", "UC", "UR"})
    {
        if (vr == code)
        {
            return true;
        }
    }
    return false;
}

std::string LE16(uint16_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}

std::string LE32(uint32_t v)
{
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
    {
        if (c == '\'')
        {
            quoted += "'\\''";
        }
        else
        {
            quoted += c;
        }
    }
    return quoted + "'";
}

// A private program-data folder, so that files the reader might leave there can be
// watched. The JPEG decoders are not registered here: the reader registers them on
// first use, as it must for hosts that never call RegisterDecoderCodecs.
class DicomEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_dataHome = std::make_unique<VeTest::TempDir>();
        setenv("XDG_DATA_HOME", m_dataHome->Path().c_str(), 1);
    }
    void TearDown() override
    {
        DICOMReader::CleanupDecoderCodecs();
        unsetenv("XDG_DATA_HOME");
        m_dataHome.reset();
    }

private:
    std::unique_ptr<VeTest::TempDir> m_dataHome;
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DicomEnvironment);
} // namespace

DicomWriter::DicomWriter(Syntax syntax) : m_syntax(syntax), m_transferSyntax(DefaultSyntax(syntax))
{
}

DicomWriter& DicomWriter::TransferSyntax(const std::string& uid)
{
    m_transferSyntax = uid;
    return *this;
}

DicomWriter& DicomWriter::WithoutPreamble()
{
    m_preamble = false;
    return *this;
}

std::string DicomWriter::U16(uint16_t v) const
{
    return Big() ? std::string{char(v >> 8), char(v & 0xFF)} : LE16(v);
}

std::string DicomWriter::U32(uint32_t v) const
{
    return Big() ? std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF),
                               char(v & 0xFF)}
                 : LE32(v);
}

DicomWriter& DicomWriter::Header(uint16_t group, uint16_t element, const std::string& vr,
                                 uint32_t length)
{
    m_dataSet += U16(group) + U16(element);
    if (!Explicit())
    {
        m_dataSet += U32(length);
    }
    else if (LongForm(vr))
    {
        m_dataSet += vr + std::string(2, '\0') + U32(length);
    }
    else
    {
        m_dataSet += vr + U16(uint16_t(length));
    }
    return *this;
}

DicomWriter& DicomWriter::Bytes(uint16_t group, uint16_t element, const std::string& vr,
                                const std::string& value, char pad)
{
    std::string v = value;
    if (v.size() % 2 != 0)
    {
        v += pad;
    }
    Header(group, element, vr, uint32_t(v.size()));
    m_dataSet += v;
    return *this;
}

DicomWriter& DicomWriter::Text(uint16_t group, uint16_t element, const std::string& vr,
                               const std::string& text)
{
    return Bytes(group, element, vr, text, vr == "UI" ? '\0' : ' ');
}

DicomWriter& DicomWriter::US(uint16_t group, uint16_t element, uint16_t value)
{
    return Bytes(group, element, "US", U16(value));
}

DicomWriter& DicomWriter::UL(uint16_t group, uint16_t element, uint32_t value)
{
    return Bytes(group, element, "UL", U32(value));
}

DicomWriter& DicomWriter::Raw(const std::string& bytes)
{
    m_dataSet += bytes;
    return *this;
}

DicomWriter& DicomWriter::Item(uint32_t length)
{
    m_dataSet += U16(0xFFFE) + U16(0xE000) + U32(length);
    return *this;
}

DicomWriter& DicomWriter::ItemEnd()
{
    m_dataSet += U16(0xFFFE) + U16(0xE00D) + U32(0);
    return *this;
}

DicomWriter& DicomWriter::SequenceEnd()
{
    m_dataSet += U16(0xFFFE) + U16(0xE0DD) + U32(0);
    return *this;
}

DicomWriter& DicomWriter::Pixels(const std::vector<uint8_t>& samples, int bytesPerSample)
{
    std::string value(samples.begin(), samples.end());
    if (Big() && bytesPerSample == 2)
    {
        for (size_t i = 0; i + 1 < value.size(); i += 2)
        {
            std::swap(value[i], value[i + 1]);
        }
    }
    return Bytes(0x7FE0, 0x0010, bytesPerSample == 2 ? "OW" : "OB", value, '\0');
}

DicomWriter& DicomWriter::Image(int rows, int columns, int bitsAllocated, int bitsStored,
                                bool isSigned, int samplesPerPixel, int frames)
{
    US(0x0028, 0x0002, uint16_t(samplesPerPixel));
    if (frames > 0)
    {
        Text(0x0028, 0x0008, "IS", std::to_string(frames));
    }
    US(0x0028, 0x0010, uint16_t(rows));
    US(0x0028, 0x0011, uint16_t(columns));
    US(0x0028, 0x0100, uint16_t(bitsAllocated));
    US(0x0028, 0x0101, uint16_t(bitsStored));
    US(0x0028, 0x0102, uint16_t(bitsStored - 1));
    US(0x0028, 0x0103, isSigned ? 1 : 0);
    return *this;
}

std::string DicomWriter::Data() const
{
    if (!m_preamble)
    {
        return m_dataSet;
    }
    std::string uid = m_transferSyntax;
    if (uid.size() % 2 != 0)
    {
        uid += '\0';
    }
    const std::string version = LE16(0x0002) + LE16(0x0001) + "OB" + std::string(2, '\0') +
                                LE32(2) + std::string{'\0', '\1'};
    const std::string syntax =
        LE16(0x0002) + LE16(0x0010) + "UI" + LE16(uint16_t(uid.size())) + uid;
    const std::string meta = version + syntax;
    const std::string groupLength =
        LE16(0x0002) + LE16(0x0000) + "UL" + LE16(4) + LE32(uint32_t(meta.size()));
    return std::string(128, '\0') + "DICM" + groupLength + meta + m_dataSet;
}

void DicomWriter::Save(const std::filesystem::path& path) const
{
    std::ofstream out(path, std::ios::binary);
    const std::string data = Data();
    out.write(data.data(), std::streamsize(data.size()));
}

std::vector<uint8_t> Words(const std::vector<int>& values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
    {
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return bytes;
}

std::filesystem::path SampleFolder()
{
    return "/usr/lib/python3/dist-packages/pydicom/data/test_files";
}

std::filesystem::path Sample(const std::string& name)
{
    return SampleFolder() / name;
}

std::map<std::string, Reference> DecodeWithPydicom(const std::vector<std::string>& files,
                                                   const std::filesystem::path& workFolder)
{
    std::map<std::string, Reference> result;
    const std::filesystem::path script =
        std::filesystem::path(VE_TEST_SOURCE_DIR) / "pydicom_reference.py";
    std::string command =
        "timeout 300 /usr/bin/python3 " + Quote(script.string()) + " " + Quote(workFolder.string());
    for (const std::string& file : files)
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        command += " " + Quote(file);
#pragma GCC diagnostic pop
    }
    command += " 2>" + Quote((workFolder / "pydicom.log").string());
    if (std::system(command.c_str()) != 0)
    {
        return result;
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        Reference r;
        std::ifstream meta(workFolder / (std::to_string(i) + ".txt"));
        std::string status;
        meta >> status;
        if (status == "ok")
        {
            meta >> r.frames >> r.rows >> r.columns >> r.samplesPerPixel >> r.bitsStored >>
                r.isSigned >> r.rescaleIntercept >> r.rescaleSlope;
            std::ifstream bin(workFolder / (std::to_string(i) + ".bin"), std::ios::binary);
            r.samples.resize(size_t(r.frames) * r.rows * r.columns * r.samplesPerPixel);
            bin.read(reinterpret_cast<char*>(r.samples.data()),
                     std::streamsize(r.samples.size() * sizeof(int64_t)));
            r.ok = bool(meta) && bin.gcount() == std::streamsize(r.samples.size() * 8);
        }
        else
        {
            std::getline(meta, r.error);
        }
        result[files[i]] = r;
    }
    return result;
}

bool DecompressRle(const std::filesystem::path& source, const std::filesystem::path& target)
{
    const std::string command = "timeout 60 dcmdrle " + Quote(source.string()) + " " +
                                Quote(target.string()) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::is_regular_file(target);
}

bool WriteWithPydicom(const std::string& kind, const std::filesystem::path& folder)
{
    const std::filesystem::path script =
        std::filesystem::path(VE_TEST_SOURCE_DIR) / "pydicom_fixtures.py";
    const std::string command = "timeout 120 /usr/bin/python3 " + Quote(script.string()) + " " +
                                Quote(kind) + " " + Quote(folder.string());
    return std::system(command.c_str()) == 0;
}

bool CompressJpegLossless(const std::filesystem::path& source, const std::filesystem::path& target)
{
    const std::string command = "timeout 60 dcmcjpeg +e1 " + Quote(source.string()) + " " +
                                Quote(target.string()) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::is_regular_file(target);
}

IoCounters ReadIoCounters()
{
    IoCounters counters;
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
    {
        if (key == "rchar:")
        {
            counters.read = value;
        }
        else if (key == "wchar:")
        {
            counters.written = value;
        }
    }
    return counters;
}

std::vector<std::filesystem::path> TemporaryCopies()
{
    std::vector<std::filesystem::path> found;
    const std::filesystem::path folder =
        Qe::FileSystem::GetAbsolutePath(std::filesystem::path(), Qe::Location::ProgramData);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    {
        found.push_back(entry.path());
    }
    return found;
}
} // namespace DicomTest
