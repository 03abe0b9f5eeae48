// ".oir" and ".vsi" files as the Olympus reader sees them through the vendor's library:
// what the library hands over comes from the file, so a stand-in library answers with
// the input's parts: the layout as text lines ("size <width> <height>", "type <sample
// type>", "axis <kind> <size> <name>", "channel <name>", "refuse" for a layout the
// library cannot read), then the samples every rectangle is filled from (none: the
// library fails the read). The stand-in checks what a vendor library would not forgive:
// a channel, axis index or rectangle outside the layout, or a buffer smaller than the
// rectangle it writes.
#include "foundation/voxels/readers/olympus/OlympusReader.h"
#include "platform/OlympusLibrary.h"
#include "support/FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
struct OlympusAnswers
{
    bool refused = false;
    Platform::OlympusLayout layout;
    std::string samples;
};

class InputOlympusFile final : public Platform::OlympusImageFile
{
public:
    explicit InputOlympusFile(const OlympusAnswers& answers) : m_answers(answers) {}

    Ve::Result<Platform::OlympusLayout> GetLayout() override
    {
        if (m_answers.refused)
            return Ve::Status::Error("");
        return m_answers.layout;
    }

    Ve::Status ReadRect(int channel, const std::vector<int64_t>& axisIndices, int64_t x, int64_t y,
                        int64_t width, int64_t height, void* buffer, size_t bufferBytes) override
    {
        const Platform::OlympusLayout& layout = m_answers.layout;
        if (channel < 0 || size_t(channel) >= layout.channelNames.size() ||
            axisIndices.size() != layout.axes.size() || x < 0 || y < 0 || width < 1 || height < 1 ||
            x + width > layout.width || y + height > layout.height)
            std::abort(); // a read outside the layout the reader was given
        for (size_t i = 0; i < axisIndices.size(); ++i)
            if (axisIndices[i] < 0 || axisIndices[i] >= layout.axes[i].size)
                std::abort();
        const size_t bytes =
            size_t(width) * size_t(height) * Platform::OlympusSampleBytes(layout.sampleType);
        if (bufferBytes < bytes)
            std::abort(); // the library would write past the buffer
        if (m_answers.samples.empty())
            return Ve::Status::Error("no samples");
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t at = 0; at < bytes; at += m_answers.samples.size())
            std::memcpy(out + at, m_answers.samples.data(),
                        std::min(m_answers.samples.size(), bytes - at));
        return Ve::Status::Ok();
    }

private:
    const OlympusAnswers& m_answers;
};

class InputOlympusLibrary final : public Platform::OlympusLibrary
{
public:
    OlympusAnswers answers;

    Ve::Result<std::unique_ptr<Platform::OlympusImageFile>> Open(const std::string&) override
    {
        return std::unique_ptr<Platform::OlympusImageFile>(
            std::make_unique<InputOlympusFile>(answers));
    }
};

std::shared_ptr<InputOlympusLibrary> g_olympus;

OlympusAnswers ReadAnswers(const std::vector<std::string_view>& parts)
{
    OlympusAnswers answers;
    std::istringstream lines{std::string(parts[0])};
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "size")
            words >> answers.layout.width >> answers.layout.height;
        else if (word == "type")
        {
            int32_t type = 0;
            words >> type;
            answers.layout.sampleType = Platform::OlympusSampleType(type);
        }
        else if (word == "axis")
        {
            int32_t kind = 0;
            Platform::OlympusAxis axis;
            words >> kind >> axis.size >> axis.name;
            axis.kind = Platform::OlympusAxisKind(kind);
            answers.layout.axes.push_back(axis);
        }
        else if (word == "channel")
        {
            std::string name;
            words >> name;
            answers.layout.channelNames.push_back(name);
        }
        else if (word == "refuse")
            answers.refused = true;
    }
    if (parts.size() > 1)
        answers.samples = parts[1];
    return answers;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_olympus = std::make_shared<InputOlympusLibrary>();
    Platform::SetOlympusLibrary(g_olympus);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_olympus->answers = ReadAnswers(Fuzz::Split(data, size, 2));
    OlympusReader reader;
    reader.OpenFile("input.oir");
    reader.GetChannelNames();
    Fuzz::ReadVolumeSample(reader);
    reader.SetIncludedChannels({3, 1, 7, 0, 2, -1});
    Fuzz::ReadVolumeSample(reader);
    return 0;
}
