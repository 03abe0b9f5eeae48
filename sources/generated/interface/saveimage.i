// sources/capture/saveimage: pictures as JPEG and PNG bytes and as JPEG, PNG and TIFF
// files.

%{
#include "capture/saveimage/SaveImage.h"
%}

// Channel lists are the word vectors of qematerials.i (ShaderValueBlock).
%template(ByteVector) std::vector<uint8_t>;

// The label bit set is read by a queued job through its pointer, which a host cannot
// keep alive: hosts hand the bits as bytes and the file is written before the call returns.
%ignore WriteTiffFileWithExclusion(Raster, const uint8_t*, std::string, bool);
%include "capture/saveimage/SaveImage.h"

%inline %{
void WriteTiffFileWithExclusion(Raster labels, const std::vector<uint8_t>& excludedLabels,
                                std::string path)
{
    // Every 16-bit label has its bit; a shorter set excludes nothing beyond its end.
    std::vector<uint8_t> bits(65536 / 8, 0);
    std::copy_n(excludedLabels.begin(), std::min(excludedLabels.size(), bits.size()), bits.begin());
    ::WriteTiffFileWithExclusion(labels, bits.data(), path, false);
}
%}
