// ND2 files as the ND2 reader sees them through the vendor's library: what the
// library hands over comes from the file, so a stand-in library answers with the
// input's parts: the attributes text, the metadata text, the coordinate loops (one
// "<type> <size>" per line) and the picture of every image (a header of width,
// height, bits, components and row stride, then the samples).
#include "foundation/voxels/readers/nd2/Nd2Reader.h"
#include "platform/Nd2Library.h"
#include "support/FuzzSupport.h"

#include <cstring>
#include <sstream>

namespace
{
struct Answers
{
    std::string attributes;
    std::string metadata;
    std::vector<std::pair<std::string, uint32_t>> loops;
    std::string picture;
};

class InputNd2Library : public Platform::Nd2Library
{
public:
    Answers answers;
    Platform::Nd2File* const handle = reinterpret_cast<Platform::Nd2File*>(&answers);

    Ve::Result<Platform::Nd2FileHandle> Lim_FileOpenForReadUtf8(const std::string&) override
    {
        return handle;
    }
    void Lim_FileClose(Platform::Nd2FileHandle) override {}
    std::string Lim_FileGetAttributes(Platform::Nd2FileHandle) override
    {
        return answers.attributes;
    }
    std::string Lim_FileGetMetadata(Platform::Nd2FileHandle) override { return answers.metadata; }
    uint32_t Lim_FileGetCoordSize(Platform::Nd2FileHandle) override
    {
        return uint32_t(answers.loops.size());
    }
    uint32_t Lim_FileGetCoordInfo(Platform::Nd2FileHandle, uint32_t coord,
                                  std::string& type) override
    {
        if (coord >= answers.loops.size())
            return 0;
        type = answers.loops[coord].first;
        return answers.loops[coord].second;
    }
    bool Lim_FileGetSeqIndexFromCoords(Platform::Nd2FileHandle, const std::vector<uint32_t>& coords,
                                       uint32_t& seqIndex) override
    {
        if (coords.size() != answers.loops.size())
            return false;
        uint64_t index = 0;
        for (size_t i = 0; i < coords.size(); ++i)
        {
            if (coords[i] >= answers.loops[i].second)
                return false;
            index = index * answers.loops[i].second + coords[i];
        }
        seqIndex = uint32_t(index);
        return true;
    }
    bool Lim_FileGetImageData(Platform::Nd2FileHandle, uint32_t,
                              Platform::Nd2Picture& picture) override
    {
        const std::string& bytes = answers.picture;
        if (bytes.size() < 24)
            return false;
        uint32_t header[4];
        std::memcpy(header, bytes.data(), 16);
        std::memcpy(&picture.widthBytes, bytes.data() + 16, 8);
        picture.width = header[0];
        picture.height = header[1];
        picture.bitsPerComponent = header[2];
        picture.components = header[3];
        picture.data.assign(bytes.begin() + 24, bytes.end());
        return true;
    }
};

std::shared_ptr<InputNd2Library> g_library;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_library = std::make_shared<InputNd2Library>();
    Platform::SetNd2Library(g_library);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = Fuzz::Split(data, size, 4);
    Answers answers;
    answers.attributes = parts[0];
    if (parts.size() > 1)
        answers.metadata = parts[1];
    if (parts.size() > 2)
    {
        std::istringstream lines{std::string(parts[2])};
        std::string type;
        uint32_t count = 0;
        while (lines >> type >> count)
            answers.loops.emplace_back(type, count);
    }
    if (parts.size() > 3)
        answers.picture = parts[3];
    g_library->answers = std::move(answers);

    Nd2Reader reader;
    reader.OpenFile("input.nd2");
    Fuzz::ReadVolumeSample(reader);
    return 0;
}
