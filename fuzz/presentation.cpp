// A presentation file (".vep") as outside input: imported, downloaded for a classroom or
// damaged on disk, read as it is and, protected, unscrambled with a key first. A file that
// reads must write back into bytes that read again to the same encoding.
#include "datalibraries/presentation/PresentationFile.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/Scramble.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace
{
bool ReadPresentationBytes(const std::string& bytes, PresentationFile& file)
{
    Qe::FileHandle input(std::make_unique<MemoryFileAppenable>(), "");
    input.Write(bytes.data(), bytes.size());
    input.Seek(0);
    try
    {
        QeSerialisation::Read(input, file);
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}

void RoundTrip(const std::string& bytes)
{
    PresentationFile file;
    if (!ReadPresentationBytes(bytes, file))
        return;
    std::string again;
    try
    {
        again = PresentationWriters::EncodePresentationFile(file);
    }
    catch (const std::exception&)
    {
        // A raster the writer refuses (an unknown type it read) ends here.
        return;
    }
    PresentationFile back;
    if (!ReadPresentationBytes(again, back) ||
        PresentationWriters::EncodePresentationFile(back) != again)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RoundTrip(bytes);
    // The same bytes as a protected file's body: unscrambled with a key, as the library
    // does before reading.
    PresentationFile::PresentationFileHeader header;
    Qe::FileHandle input(std::make_unique<MemoryFileAppenable>(), "");
    input.Write(bytes.data(), bytes.size());
    input.Seek(0);
    try
    {
        QeSerialisation::Read(input, header);
    }
    catch (const std::exception&)
    {
        return 0;
    }
    std::string unscrambled = bytes;
    const size_t bodyStart = input.Tell();
    Qe::Scramble(unscrambled.data() + bodyStart, unscrambled.size() - bodyStart, "fuzz key");
    RoundTrip(unscrambled);
    return 0;
}
