// Zarr (version 2) stores as the Zarr reader opens them: the ".zattrs" multiscales,
// axes and channel labels, the ".zarray" of each level, and the chunks of the boxes
// read (raw, blosc, zlib, gzip; both orders and separators). The input is the store:
// parts of "<path in the store>\n<bytes>".
#include "foundation/voxels/readers/zarr/ZarrReader.h"
#include "support/FuzzSupport.h"

namespace
{
// Paths stay inside the store, as they do in a store on disk.
bool InsideStore(const std::filesystem::path& path)
{
    if (path.empty() || path.is_absolute())
        return false;
    for (const std::filesystem::path& part : path)
        if (part == "..")
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFolder store("store.zarr");
    for (const std::string_view part : Fuzz::Split(data, size, 64))
    {
        const size_t newline = part.find('\n');
        if (newline == std::string_view::npos)
            continue;
        const std::filesystem::path path(part.substr(0, newline));
        if (InsideStore(path))
            store.Write(path, part.substr(newline + 1));
    }
    ZarrReader reader;
    reader.OpenFile(store.Path().string());
    Fuzz::ReadVolumeSample(reader);
    return 0;
}
