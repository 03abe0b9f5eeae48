#include "platform/Nd2Library.h"

#include "platform/InstallableSeam.h"

namespace Platform
{
namespace
{
// No vendor build exists for this platform: nothing opens, and the reason says why.
class UnavailableNd2Library final : public Nd2Library
{
public:
    Ve::Result<Nd2FileHandle> Lim_FileOpenForReadUtf8(const std::string& /*path*/) override
    {
        return Ve::Result<Nd2FileHandle>::Error(
            "the ND2 reading library is not available on this platform");
    }
    void Lim_FileClose(Nd2FileHandle /*file*/) override {}
    std::string Lim_FileGetAttributes(Nd2FileHandle /*file*/) override { return {}; }
    std::string Lim_FileGetMetadata(Nd2FileHandle /*file*/) override { return {}; }
    uint32_t Lim_FileGetCoordSize(Nd2FileHandle /*file*/) override { return 0; }
    uint32_t Lim_FileGetCoordInfo(Nd2FileHandle /*file*/, uint32_t /*coord*/,
                                  std::string& type) override
    {
        type.clear();
        return 0;
    }
    bool Lim_FileGetSeqIndexFromCoords(Nd2FileHandle /*file*/,
                                       const std::vector<uint32_t>& /*coords*/,
                                       uint32_t& /*seqIndex*/) override
    {
        return false;
    }
    bool Lim_FileGetImageData(Nd2FileHandle /*file*/, uint32_t /*seqIndex*/,
                              Nd2Picture& /*picture*/) override
    {
        return false;
    }
};

InstallableSeam<Nd2Library>& Nd2LibrarySeam()
{
    static InstallableSeam<Nd2Library> seam(std::make_shared<UnavailableNd2Library>());
    return seam;
}
} // namespace

std::shared_ptr<Nd2Library> GetNd2Library()
{
    return Nd2LibrarySeam().Get();
}

std::shared_ptr<Nd2Library> SetNd2Library(std::shared_ptr<Nd2Library> library)
{
    return Nd2LibrarySeam().Install(std::move(library));
}
} // namespace Platform
