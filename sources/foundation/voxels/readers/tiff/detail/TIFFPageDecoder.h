#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/readers/tiff/detail/TIFFLayout.h"

#include <string>
#include <vector>

namespace TIFFDetail
{
// One delivered channel of a page: which sample of its pixels (red, green and blue
// for palette pages) goes to which channel of the raster.
struct SamplePick
{
    int sample = 0;
    int channel = 0;
};

struct PageDecodeResult
{
    bool ok = true;
    // The page is not of the first page's width and height: only the part both
    // share was decoded.
    bool sizeDiffers = false;
    std::string error;
};

// Decodes the page `handle` is at, from its row `firstRow` on, into plane z of `out` (as
// many rows as `out` has; those the page lacks are zeros), a raster of the voxel type
// that pages of `expected`'s format give, writing only the picked samples. Signed
// integers are shifted by half their range into the unsigned type, min-is-white
// integers inverted, samples of fewer than 8 bits scaled to 8, palette indices
// looked up and 64-bit floats narrowed. A page whose samples are stored otherwise
// than `expected`'s is refused. Strips or tiles that fail to decode are reported
// and left as they were in `out`; the rest is decoded. Uncompressed pages are read
// with positional reads of the needed rows alone. With `unwritten` set, plane z
// holds whatever its buffer held: it is cleared first (and `unwritten` reset) unless
// the page writes every byte of it.
PageDecodeResult DecodePage(TIFFHandle& handle, const PageFormat& expected,
                            const std::vector<SamplePick>& picks, Raster& out, int z,
                            bool& unwritten, int firstRow = 0);
} // namespace TIFFDetail
