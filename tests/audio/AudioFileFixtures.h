#pragma once
// Audio files for the tests of the file utilities, the recorder and the player: made with
// sox and ffmpeg in a sandboxed HOME, measured by decoding them with ffmpeg and by
// ffprobe.
#include "AudioRig.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace AudioFiles
{
inline std::string Quote(const std::filesystem::path& path)
{
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    return "'" + path.string() + "'";
#pragma GCC diagnostic pop
}

// Runs a shell command quietly; true when it succeeded.
inline bool Run(const std::string& command)
{
    bool ok = false;
    AudioTest::RunCommand(command + " >/dev/null 2>&1", &ok);
    return ok;
}

// A sine tone made by ffmpeg: `seconds` long, at `rate` Hz with `channels` channels.
inline bool MakeTone(const std::filesystem::path& path, double frequency, double seconds, int rate,
                     int channels, double volume = 0.5)
{
    return Run("ffmpeg -nostdin -y -v error -f lavfi -i 'sine=f=" + std::to_string(frequency) +
               ":d=" + std::to_string(seconds) + ":r=" + std::to_string(rate) + "' -af 'volume=" +
               std::to_string(volume) + "' -ac " + std::to_string(channels) + " " + Quote(path));
}

// The file decoded by ffmpeg to 16-bit samples at `rate` Hz, mono.
inline std::vector<int16_t> Decode(const std::filesystem::path& path, int rate = 12000)
{
    const std::filesystem::path raw = path.string() + ".raw";
    if (!Run("ffmpeg -nostdin -y -v error -i " + Quote(path) + " -f s16le -ac 1 -ar " +
             std::to_string(rate) + " " + Quote(raw)))
        return {};
    std::vector<int16_t> samples = AudioTest::ReadSamples(raw);
    std::filesystem::remove(raw);
    return samples;
}

// One field of ffprobe's view of the first audio stream ("sample_rate", "channels",
// "codec_name", "sample_fmt", "duration"); "" when it cannot read the file.
inline std::string Probe(const std::filesystem::path& path, const std::string& field)
{
    std::string out = AudioTest::RunCommand(
        "ffprobe -v error -select_streams a:0 -show_entries stream=" + field +
        " -of default=noprint_wrappers=1:nokey=1 " + Quote(path) + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline double Rms(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// The amplitude of one frequency in the samples (Goertzel).
inline double ToneLevel(const std::vector<int16_t>& samples, double frequency, int rate,
                        size_t from = 0, size_t count = SIZE_MAX)
{
    count = std::min(count, samples.size() - std::min(from, samples.size()));
    const double w = 2.0 * M_PI * frequency / rate;
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double s = samples[from + i] + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return count ? 2.0 * std::sqrt(std::max(0.0, power)) / double(count) : 0.0;
}

// A RIFF/WAVE header of 16-bit PCM with the fields given as they stand, and `dataBytes`
// of zero-valued samples (`statedBytes` in the header).
inline void WriteWave(const std::filesystem::path& path, int rate, int channels,
                      uint32_t statedBytes, uint32_t dataBytes)
{
    auto u32 = [](std::string& s, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s.push_back(char(v >> (8 * i)));
    };
    auto u16 = [](std::string& s, uint16_t v)
    {
        s.push_back(char(v));
        s.push_back(char(v >> 8));
    };
    std::string h = "RIFF";
    u32(h, statedBytes + 36);
    h += "WAVEfmt ";
    u32(h, 16);
    u16(h, 1);
    u16(h, uint16_t(channels));
    u32(h, uint32_t(rate));
    u32(h, uint32_t(rate * channels * 2));
    u16(h, uint16_t(channels * 2));
    u16(h, 16);
    h += "data";
    u32(h, statedBytes);
    std::vector<char> samples(dataBytes);
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        samples[i] = char(i % 200);
    std::ofstream out(path, std::ios::binary);
    out.write(h.data(), std::streamsize(h.size()));
    out.write(samples.data(), std::streamsize(samples.size()));
}

// The names in a folder.
inline std::vector<std::string> Entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace AudioFiles
