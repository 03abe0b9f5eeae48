// A narration file (".ven") as outside input: imported, shared by a classroom or damaged on
// disk. A file that reads must write back into bytes that read again to the same encoding.
#include "datalibraries/narration/NarrationFile.h"
#include "datalibraries/narration/NarrationWriters.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <cstdlib>
#include <exception>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Qe::FileHandle input(std::make_unique<MemoryFileAppenable>(), "");
    input.Write(reinterpret_cast<const char*>(data), size);
    input.Seek(0);
    NarrationFile file;
    try
    {
        QeSerialisation::Read(input, file);
    }
    catch (const std::exception&)
    {
        return 0;
    }
    std::string again;
    try
    {
        again = NarrationWriters::EncodeNarrationFile(file);
    }
    catch (const std::exception&)
    {
        // A raster the writer refuses (an unknown type it read) ends here.
        return 0;
    }
    Qe::FileHandle second(std::make_unique<MemoryFileAppenable>(), "");
    second.Write(again.data(), again.size());
    second.Seek(0);
    NarrationFile back;
    QeSerialisation::Read(second, back);
    if (NarrationWriters::EncodeNarrationFile(back) != again)
        std::abort();
    return 0;
}
