#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Fixtures for the DICOM tests: a writer of small DICOM files in the three
// uncompressed encodings, the folder of the real sample files, and pydicom as the
// reference decoder.
namespace DicomTest
{
enum class Syntax
{
    ExplicitLittle,
    ImplicitLittle,
    ExplicitBig,
};

// Builds a file element by element, in the order added. The meta group (with its
// group length) is written for the transfer syntax unless a preamble is not wanted.
class DicomWriter
{
public:
    explicit DicomWriter(Syntax syntax = Syntax::ExplicitLittle);

    // Replaces the transfer syntax written into the meta group.
    DicomWriter& TransferSyntax(const std::string& uid);
    // No preamble and no meta group: the data set alone.
    DicomWriter& WithoutPreamble();

    // A value of raw bytes (padded to even length with `pad` unless told not to).
    DicomWriter& Bytes(uint16_t group, uint16_t element, const std::string& vr,
                       const std::string& value, char pad = ' ');
    DicomWriter& Text(uint16_t group, uint16_t element, const std::string& vr,
                      const std::string& text);
    DicomWriter& US(uint16_t group, uint16_t element, uint16_t value);
    DicomWriter& UL(uint16_t group, uint16_t element, uint32_t value);
    // A header with the given length field and no value; the value (or whatever
    // the test wants there) follows through Raw.
    DicomWriter& Header(uint16_t group, uint16_t element, const std::string& vr, uint32_t length);
    // Bytes appended to the data set as they are.
    DicomWriter& Raw(const std::string& bytes);
    // Item, item delimitation and sequence delimitation tags in the file's byte order.
    DicomWriter& Item(uint32_t length = 0xFFFFFFFFu);
    DicomWriter& ItemEnd();
    DicomWriter& SequenceEnd();
    // (7FE0,0010) holding `samples` (little-endian words; swapped for big endian).
    DicomWriter& Pixels(const std::vector<uint8_t>& samples, int bytesPerSample);

    // The common image elements: rows, columns, samples, bits allocated and stored,
    // pixel representation and (when frames > 0) Number of Frames.
    DicomWriter& Image(int rows, int columns, int bitsAllocated, int bitsStored, bool isSigned,
                       int samplesPerPixel = 1, int frames = 0);

    std::string Data() const;
    void Save(const std::filesystem::path& path) const;

private:
    std::string U16(uint16_t v) const;
    std::string U32(uint32_t v) const;
    bool Explicit() const { return m_syntax != Syntax::ImplicitLittle; }
    bool Big() const { return m_syntax == Syntax::ExplicitBig; }

    Syntax m_syntax;
    std::string m_transferSyntax;
    bool m_preamble = true;
    std::string m_dataSet;
};

// Little-endian bytes of 16-bit samples.
std::vector<uint8_t> Words(const std::vector<int>& values);

// The folder of the sample files that Debian's python3-pydicom ships.
std::filesystem::path SampleFolder();
std::filesystem::path Sample(const std::string& name);

// What pydicom decodes for one file: samples frames x rows x columns x channels,
// widened to int64, with YCbCr turned into RGB where DCMTK's decoders do that.
struct Reference
{
    bool ok = false;
    std::string error;
    int frames = 0;
    int rows = 0;
    int columns = 0;
    int samplesPerPixel = 0;
    int bitsStored = 0;
    bool isSigned = false;
    double rescaleIntercept = 0.0;
    double rescaleSlope = 1.0;
    std::vector<int64_t> samples;
};

// Runs /usr/bin/python3 with pydicom once for all files (bounded by a timeout);
// the map is keyed by the path given. Empty when pydicom cannot be run.
std::map<std::string, Reference> DecodeWithPydicom(const std::vector<std::string>& files,
                                                   const std::filesystem::path& workFolder);

// Decompresses an RLE file with DCMTK's dcmdrle into `target`; false when the tool fails.
bool DecompressRle(const std::filesystem::path& source, const std::filesystem::path& target);

// Runs pydicom_fixtures.py KIND FOLDER with /usr/bin/python3 (bounded by a timeout):
// the DICOM fixtures written with pydicom. False when that fails.
bool WriteWithPydicom(const std::string& kind, const std::filesystem::path& folder);

// Compresses a file as JPEG lossless (first-order prediction) with DCMTK's dcmcjpeg.
bool CompressJpegLossless(const std::filesystem::path& source, const std::filesystem::path& target);

// Bytes this process has read and written through the system so far (/proc/self/io).
struct IoCounters
{
    uint64_t read = 0;
    uint64_t written = 0;
};
IoCounters ReadIoCounters();

// Files left in the folder where the reader writes its temporary copies.
std::vector<std::filesystem::path> TemporaryCopies();
} // namespace DicomTest
