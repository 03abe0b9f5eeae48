// Converting the peers' folder of uncompressed 16-bit TIFF planes (make_volume.py) into a
// project, beside the peer's tuned converter writing its 3-level Zarr pyramid of the same
// folder, in one run with a hot page cache. The peer is run twice: as the peers' folder
// has it, cutting the volume into blocks of whole rows (8 for 1 GiB, 2 for 256 MiB, fewer
// than the cores), and cutting them along x as well (bench/peer_zarr_pyramid_columns.py,
// the same pyramid, checked file by file), which keeps every core busy: the stronger of
// the two, whose figures come first. Prints input MB/s of each (MB = 10^6 bytes), our ratio to each
// (also with the peer's metadata synced to the disk, as ours is when the project closes), the bound
// the project's block layout sets, the peak resident memory and processor time of each and
// the size of our project; then plane reading of the same files by the TIFF reader beside
// tifffile.
//
// The layout bound: every block is one LZ4 block (of voxels byte-shuffled), compressed in
// pieces of ProjectIO::ImagePieceBytes on several cores at once and joined, and all blocks
// are records of one file, so a conversion takes at least the largest of the serial chain
// (reading the input, then one piece of a leaf and of each coarser node up to the root),
// all blocks' compression spread over all cores, both from the measured LZ4 speed of the
// project's codec on the same bytes (the latter with every core compressing at once), and
// the writing of the bodies: the system writes a file one write after another whatever
// the number of threads, so the estimated bodies (all blocks at the first leaf's ratio)
// are timed as one thread writes that many bytes into a file of the same folder (and, for
// comparison only, as eight threads write them into eight files, as the peer does).
//
// Settings (environment):
//   VE_PEER_SHAPE        ZxYxX of the volume (default 512x1024x1024, 1 GiB; 1024x2048x1024
//                        is the 4 GiB one)
//   VE_PEER_VOLUME_DIR   where the volume is written once and reused (default
//                        /tmp/veltrin-peervol-<shape>; it stays: delete it when done)
//   VE_PEERS_DIR         the peer scripts (default ../shared/peers beside the source tree)
//   VE_CONVERSION_BUDGET_MB  memory budget of our conversion (default: the project's own)
//   VE_PEER_SYNC=1       both timings include writing to the disk (sync)
//   VE_PEER_OURS_ONLY=1  our conversion alone (for profiling it)
//   VE_PEER_KEEP_PROJECT  a folder our project is moved to instead of deleted (to compare
//                        the files two builds write; delete it when done)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "foundation/memorymanagement/BufferPool.h"
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/octree/OctreeLayout.h"
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "logging/Print.h"
#include "projectfileio/BlockCodec.h"
#include "projectfileio/ProjectIO.h"
#include "projectfileio/detail/BlockRecord.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;
// The volume's voxels are 16-bit: its bodies are shuffled for two-byte components.
const int kVoxelBytes = int(ProjectIO::BytesPerSample(ProjectIO::UINT16));

std::string Env(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

struct Setup
{
    glm::ivec3 size{0, 0, 0}; // x, y, z
    fs::path volume;
    fs::path peers;
    std::vector<std::string> planes;
    uint64_t inputBytes = 0;
    bool sync = false;
    bool oursOnly = false;
    fs::path keepProject;
    uint64_t budget = 0;
};

// "name: value unit" lines of a program's standard output.
std::map<std::string, double> ResultLines(const std::string& text)
{
    std::map<std::string, double> values;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos)
        {
            values[line.substr(0, colon)] = std::atof(line.c_str() + colon + 2);
        }
        at = end + 1;
    }
    return values;
}

// Peak resident memory (bytes) and processor time (user and system, seconds) of a
// process: on a shared machine, the processor time a run takes varies less than its wall
// time.
struct Usage
{
    uint64_t peak = 0;
    double cpuSeconds = 0;
    // The most the process and all its descendants held together, sampled: resident
    // bytes, and proportional ones (pages shared between them, as forked workers share
    // their parent's, counted once).
    uint64_t treeRss = 0;
    uint64_t treePss = 0;
};

// The process `root` and its descendants, from the kernel's lists of children.
void AddProcessTree(pid_t root, std::vector<pid_t>& tree)
{
    tree.push_back(root);
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(root) + "/task", ec))
    {
        FILE* f = std::fopen((task.path() / "children").c_str(), "r");
        if (!f)
        {
            continue;
        }
        int child = 0;
        while (std::fscanf(f, "%d", &child) == 1)
        {
            AddProcessTree(pid_t(child), tree);
        }
        std::fclose(f);
    }
}

// Samples the memory of a process tree every 20 ms until stopped (a walk of its page
// tables each time: more often slows the sampled processes down).
class TreeMemorySampler
{
public:
    explicit TreeMemorySampler(pid_t root)
        : m_thread(
              [this, root]
              {
                  while (!m_stop.load())
                  {
                      Sample(root);
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  }
              })
    {
    }
    // The peaks (resident, proportional) in bytes.
    std::pair<uint64_t, uint64_t> Stop()
    {
        m_stop = true;
        m_thread.join();
        return {m_rss, m_pss};
    }

private:
    void Sample(pid_t root)
    {
        std::vector<pid_t> tree;
        AddProcessTree(root, tree);
        uint64_t rss = 0;
        uint64_t pss = 0;
        for (pid_t pid : tree)
        {
            FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/smaps_rollup").c_str(), "r");
            if (!f)
            {
                continue;
            }
            char line[256];
            while (std::fgets(line, sizeof(line), f))
            {
                unsigned long long kb = 0;
                if (std::sscanf(line, "Rss: %llu kB", &kb) == 1)
                {
                    rss += kb << 10;
                }
                else if (std::sscanf(line, "Pss: %llu kB", &kb) == 1)
                {
                    pss += kb << 10;
                }
            }
            std::fclose(f);
        }
        m_rss = std::max(m_rss, rss);
        m_pss = std::max(m_pss, pss);
    }

    std::atomic<bool> m_stop{false};
    uint64_t m_rss = 0;
    uint64_t m_pss = 0;
    std::thread m_thread;
};

double CpuSeconds(const struct rusage& usage)
{
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
           double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
}

// Runs `work` in a child process: what it returns, and the child's usage.
template <typename F> std::pair<std::string, Usage> InChild(F&& work)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        return {"", Usage{}};
    }
    std::fflush(nullptr);
    // What the benchmark freed goes back first: the child would count it as its own.
    malloc_trim(0);
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        const std::string out = work();
        (void)!write(fds[1], out.data(), out.size());
        close(fds[1]);
        std::_Exit(0);
    }
    close(fds[1]);
    TreeMemorySampler sampler(pid);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
    {
        out.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    struct rusage usage
    {
    };
    // The tree is gone once the child has been waited for: stop sampling before that.
    siginfo_t info{};
    waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    const auto [treeRss, treePss] = sampler.Stop();
    wait4(pid, &status, 0, &usage);
    return {out, Usage{uint64_t(usage.ru_maxrss) * 1024, CpuSeconds(usage), treeRss, treePss}};
}

// Standard output of a shell command; its processes' peak is the caller's children's.
std::string Run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
    {
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
    {
        out.append(buffer, n);
    }
    pclose(p);
    return out;
}

// The usage of a command run in a child: the peak of the largest of its descendants, the
// processor time of all of them.
std::pair<std::string, Usage> RunMeasured(const std::string& command)
{
    const auto [out, tree] = InChild(
        [&]
        {
            const std::string text = Run(command);
            struct rusage children
            {
            };
            getrusage(RUSAGE_CHILDREN, &children);
            return text + "peak_rss: " + std::to_string(children.ru_maxrss) + " kB\n" +
                   "cpu_s: " + std::to_string(CpuSeconds(children)) + " s\n";
        });
    auto values = ResultLines(out);
    return {out, Usage{uint64_t(values["peak_rss"]) * 1024, values["cpu_s"], tree.treeRss,
                       tree.treePss}};
}

bool MakeSetup(Setup& s, std::string& error)
{
    const std::string shape = Env("VE_PEER_SHAPE", "512x1024x1024");
    int z = 0, y = 0, x = 0;
    if (std::sscanf(shape.c_str(), "%dx%dx%d", &z, &y, &x) != 3 || z <= 0 || y <= 0 || x <= 0)
    {
        error = "VE_PEER_SHAPE is not ZxYxX: " + shape;
        return false;
    }
    s.size = glm::ivec3(x, y, z);
    s.inputBytes = uint64_t(x) * uint64_t(y) * uint64_t(z) * 2;
    s.volume = Env("VE_PEER_VOLUME_DIR",
                   (fs::temp_directory_path() / ("veltrin-peervol-" + shape)).string());
    s.peers = Env("VE_PEERS_DIR", VE_PEERS_DEFAULT);
    s.sync = Env("VE_PEER_SYNC", "0") == "1";
    s.oursOnly = Env("VE_PEER_OURS_ONLY", "0") == "1";
    s.keepProject = Env("VE_PEER_KEEP_PROJECT", "");
    s.budget = uint64_t(std::atoll(Env("VE_CONVERSION_BUDGET_MB", "0").c_str())) << 20;
    if (!fs::exists(s.peers / "make_volume.py"))
    {
        error = "no peer scripts in " + s.peers.string() + " (set VE_PEERS_DIR)";
        return false;
    }
    auto listPlanes = [&s]
    {
        s.planes.clear();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(s.volume / "tiff", ec))
        {
            if (e.path().extension() == ".tif")
            {
                s.planes.push_back(e.path().string());
            }
        }
        std::sort(s.planes.begin(), s.planes.end());
    };
    listPlanes();
    if (int(s.planes.size()) != z)
    {
        std::printf("writing the %s volume into %s (it stays for later runs)\n", shape.c_str(),
                    s.volume.c_str());
        const std::string command = "/usr/bin/python3 '" + (s.peers / "make_volume.py").string() +
                                    "' --shape " + shape + " --out '" + s.volume.string() +
                                    "' --no-npy > /dev/null";
        if (std::system(command.c_str()) != 0)
        {
            error = "make_volume.py failed";
            return false;
        }
        listPlanes();
    }
    if (int(s.planes.size()) != z)
    {
        error = "the volume folder holds " + std::to_string(s.planes.size()) + " planes, not " +
                std::to_string(z);
        return false;
    }
    return true;
}

// Every plane file read whole into a reused buffer per thread, on all cores: the input as
// fast as the machine delivers it from the page cache.
double ReadSeconds(const Setup& s)
{
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
    {
        pool.emplace_back(
            [&s, t, threads]
            {
                std::vector<char> buffer;
                for (size_t i = size_t(t); i < s.planes.size(); i += size_t(threads))
                {
                    const int fd = open(s.planes[i].c_str(), O_RDONLY);
                    if (fd < 0)
                    {
                        continue;
                    }
                    const off_t size = lseek(fd, 0, SEEK_END);
                    buffer.resize(size_t(size));
                    off_t at = 0;
                    ssize_t n;
                    while (at < size &&
                           (n = pread(fd, buffer.data() + at, size_t(size - at), at)) > 0)
                    {
                        at += n;
                    }
                    close(fd);
                }
            });
    }
    for (auto& t : pool)
    {
        t.join();
    }
    return Seconds(start);
}

struct Bound
{
    double seconds = 0;
    double serialSeconds = 0;
    double parallelSeconds = 0;
    double lz4MBps = 0;
    double allCoresLz4MBps = 0;
    double freshMemoryMBps = 0;
    double readSeconds = 0;
    double writeSeconds = 0;
    double writeMBps = 0;
    double eightFilesWriteMBps = 0;
    uint64_t bodyBytes = 0;
    int blocks = 0;
    int height = 0;
};

// The same block compressed on every core at once, each into its own reused output
// buffer: bytes compressed per second by all of them, best of two rounds after a first.
double AllCoresLz4MBps(const std::vector<uint8_t>& leaf, int cores)
{
    std::vector<std::unique_ptr<BufferPool>> buffers;
    for (int t = 0; t < cores; ++t)
    {
        buffers.push_back(
            std::make_unique<BufferPool>(ProjectIO::EncodeBufferBytes(leaf.size()), 1));
    }
    double best = 1e9;
    for (int round = 0; round < 3; ++round)
    {
        const auto start = Clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < cores; ++t)
        {
            pool.emplace_back(
                [&leaf, &buffers, t]
                {
                    const ProjectIO::EncodedBody body =
                        ProjectIO::EncodeImageBody(leaf.data(), leaf.size(), nullptr, 0, 0,
                                                   buffers[size_t(t)].get(), kVoxelBytes);
                    benchmark::DoNotOptimize(body.bytes.get());
                });
        }
        for (auto& t : pool)
        {
            t.join();
        }
        if (round > 0)
        {
            best = std::min(best, Seconds(start));
        }
    }
    return double(leaf.size()) * cores / best / 1e6;
}

// How fast the machine hands out memory the process has not touched before (the first
// write of each page), for comparison with the conversion's peak resident memory: a
// conversion touches about that much fresh memory.
double FreshMemoryMBps()
{
    const uint64_t bytes = uint64_t(256) << 20;
    const auto start = Clock::now();
    std::unique_ptr<uint8_t[]> fresh(new uint8_t[bytes]);
    for (uint64_t at = 0; at < bytes; at += 4096)
    {
        fresh[at] = 1;
    }
    benchmark::DoNotOptimize(fresh.get());
    return double(bytes) / Seconds(start) / 1e6;
}

// Seconds to write `bytes`, split evenly between `files` new files in `folder` that as
// many threads write side by side, in pieces of the size the project writes its records in,
// to the page cache (or the disk with `sync`).
double FileWriteSeconds(const fs::path& folder, uint64_t bytes, bool sync, int files)
{
    const auto path = [&](int f)
    { return folder / ("veltrin-write-bound-" + std::to_string(f) + ".tmp"); };
    std::vector<int> fds;
    for (int f = 0; f < files; ++f)
    {
        if (const int fd = open(path(f).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); fd >= 0)
        {
            fds.push_back(fd);
        }
    }
    const std::vector<char> piece(size_t(ProjectIO::BlockRecord::WritePieceBytes), 7);
    std::atomic<bool> ok = int(fds.size()) == files;
    const uint64_t share = bytes / uint64_t(files);
    const auto start = Clock::now();
    std::vector<std::thread> writers;
    for (size_t f = 0; ok && f < fds.size(); ++f)
    {
        writers.emplace_back(
            [&, fd = fds[f]]
            {
                for (uint64_t at = 0; at < share && ok; at += piece.size())
                {
                    const size_t n = size_t(std::min<uint64_t>(piece.size(), share - at));
                    if (pwrite(fd, piece.data(), n, off_t(at)) != ssize_t(n))
                    {
                        ok = false;
                    }
                }
                if (sync)
                {
                    fsync(fd);
                }
            });
    }
    for (std::thread& w : writers)
    {
        w.join();
    }
    const double seconds = Seconds(start);
    for (size_t f = 0; f < fds.size(); ++f)
    {
        close(fds[f]);
        std::error_code ec;
        fs::remove(path(int(f)), ec);
    }
    return ok ? seconds : 0;
}

// The first leaf's voxels, compressed by the project's own codec, best of three.
Bound LayoutBound(const Setup& s)
{
    Bound b;
    const OctreeLayout layout = OctreeLayout::FromImageSize(s.size);
    const glm::ivec3 block = layout.GetBlockSize();
    b.blocks = layout.GetBlockCountPerFrame();
    b.height = layout.GetPyramidHeight();
    DataProvider reader = OpenTIFFs(s.planes, false);
    const uint64_t row = uint64_t(block.x) * 2;
    std::vector<uint8_t> leaf(row * uint64_t(block.y) * uint64_t(block.z), 0);
    for (int z = 0; z < std::min(block.z, s.size.z); ++z)
    {
        const Raster plane =
            reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(s.size.x, s.size.y, 1), 0);
        if (!plane.Valid())
        {
            continue;
        }
        for (int y = 0; y < std::min(block.y, s.size.y); ++y)
        {
            std::memcpy(&leaf[(uint64_t(z) * block.y + y) * row], plane.GetScanLinePtr(y, 0, true),
                        size_t(std::min(block.x, s.size.x)) * 2);
        }
    }
    double best = 1e9;
    // The output buffer is reused, as the project reuses it: the bound is LZ4's own speed.
    BufferPool buffers(ProjectIO::EncodeBufferBytes(leaf.size()), 1);
    for (int i = 0; i < 3; ++i)
    {
        const auto start = Clock::now();
        const ProjectIO::EncodedBody body = ProjectIO::EncodeImageBody(
            leaf.data(), leaf.size(), nullptr, 0, 0, &buffers, kVoxelBytes);
        benchmark::DoNotOptimize(body.bytes.get());
        best = std::min(best, Seconds(start));
    }
    b.lz4MBps = double(leaf.size()) / best / 1e6;
    b.bodyBytes = uint64_t(
        ProjectIO::EncodeImageBody(leaf.data(), leaf.size(), nullptr, 0, 0, &buffers, kVoxelBytes)
            .size);
    b.readSeconds = ReadSeconds(s);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    b.allCoresLz4MBps = AllCoresLz4MBps(leaf, cores);
    b.freshMemoryMBps = FreshMemoryMBps();
    const double pieceSeconds =
        best * double(std::min<uint64_t>(leaf.size(), ProjectIO::ImagePieceBytes)) /
        double(leaf.size());
    b.serialSeconds = b.readSeconds + double(b.height + 1) * pieceSeconds;
    // All blocks' compression spread over the cores at the speed the cores reach together
    // (one block each at once), not one core's speed times their number: cores that
    // share the memory, or a machine that is busy, do not multiply it.
    b.parallelSeconds = double(b.blocks) * double(leaf.size()) / (b.allCoresLz4MBps * 1e6);
    const uint64_t written = uint64_t(b.blocks) * b.bodyBytes;
    b.writeSeconds = FileWriteSeconds(s.volume, written, s.sync, 1);
    b.writeMBps = b.writeSeconds > 0 ? double(written) / b.writeSeconds / 1e6 : 0;
    // Not part of the bound: what the same bytes would take as many files, as the peer
    // writes its chunks.
    const double eightSeconds = FileWriteSeconds(s.volume, written, s.sync, 8);
    b.eightFilesWriteMBps = eightSeconds > 0 ? double(written) / eightSeconds / 1e6 : 0;
    b.seconds = std::max({b.serialSeconds, b.parallelSeconds, b.writeSeconds});
    return b;
}

// LayoutBound in a child process of its own. The blocks it compresses would otherwise
// leave their buffers, and the pages under them, in this process, which the child that
// converts after it inherits: each of that child's first writes into them copies the page
// and stops all of its threads to drop their view of it (a tenth of the conversion's
// processor time went so). The peer starts as a process of its own.
Bound LayoutBoundInChild(const Setup& s)
{
    static_assert(std::is_trivially_copyable_v<Bound>);
    const auto [bytes, usage] = InChild(
        [&s]
        {
            const Bound b = LayoutBound(s);
            return std::string(reinterpret_cast<const char*>(&b), sizeof(b));
        });
    Bound b;
    if (bytes.size() == sizeof(b))
    {
        std::memcpy(&b, bytes.data(), sizeof(b));
    }
    return b;
}

// Seconds to make the peer's group metadata durable as a project's own is when it
// closes: the file synced, then its folder. The first sync after gigabytes written has the
// disk flush what reached it meanwhile, which a project pays inside its timing.
double MetadataSyncSeconds(const fs::path& zarr)
{
    const auto start = Clock::now();
    for (const fs::path& path : {zarr / ".zattrs", zarr})
    {
        if (const int fd = open(path.c_str(), O_RDONLY); fd >= 0)
        {
            fsync(fd);
            close(fd);
        }
    }
    return Seconds(start);
}

// The files below the level folders (0, 1, ...) of a pyramid: each one's size and a hash
// of its bytes, by its path in the pyramid. Two peers that wrote the same chunks and array
// metadata have the same (the group's attributes name the folder).
std::map<std::string, std::pair<uint64_t, size_t>> LevelDigest(const fs::path& root)
{
    std::map<std::string, std::pair<uint64_t, size_t>> digest;
    std::string bytes;
    std::error_code ec;
    for (const auto& level : fs::directory_iterator(root, ec))
    {
        if (!level.is_directory(ec))
        {
            continue;
        }
        for (const auto& e : fs::recursive_directory_iterator(level.path(), ec))
        {
            if (!e.is_regular_file(ec))
            {
                continue;
            }
            bytes.resize(size_t(e.file_size(ec)));
            FILE* f = std::fopen(e.path().c_str(), "rb");
            const bool read = f && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
            if (f)
            {
                std::fclose(f);
            }
            digest[fs::relative(e.path(), root).string()] = {
                read ? uint64_t(bytes.size()) : UINT64_MAX, std::hash<std::string>{}(bytes)};
        }
    }
    return digest;
}

// The bytes of every file below a folder.
uint64_t StoredBytes(const fs::path& folder)
{
    std::error_code ec;
    uint64_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    {
        if (e.is_regular_file(ec))
        {
            bytes += e.file_size(ec);
        }
    }
    return bytes;
}

// Our conversion in a child process: listing the folder to the finished project.
struct OurRun
{
    double seconds = 0;
    Usage usage;
    uint64_t outputBytes = 0;
    uint64_t startRss = 0;
};

OurRun OurConversion(const Setup& s, bool& failed)
{
    const fs::path out = s.volume / "veltrin-out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    const auto [text, usage] = InChild(
        [&s, &out]
        {
            // What the child holds before it converts: pages it shares with the benchmark.
            long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r"))
            {
                long size = 0;
                if (std::fscanf(f, "%ld %ld", &size, &pages) != 2)
                {
                    pages = 0;
                }
                std::fclose(f);
            }
            const uint64_t startRss = uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
            // A failed run says why on standard error.
            LoggingFunc = [](const char* format, va_list args)
            { std::vfprintf(stderr, format, args); };
            const auto start = Clock::now();
            std::vector<std::string> files;
            for (const auto& e : fs::directory_iterator(s.volume / "tiff"))
            {
                files.push_back(e.path().string());
            }
            std::sort(files.begin(), files.end());
            bool ok = false;
            {
                ProjectIO::Project project = ProjectIO::CreateProject(out, "bench", false);
                ConversionDriver driver;
                driver.SetInput(OpenTIFFs(files, false));
                driver.SetOutput(project);
                if (s.budget > 0)
                {
                    driver.SetRAMLimit(s.budget);
                }
                driver.Start();
                ok = !driver.HasFailed();
            }
            if (s.sync)
            {
                sync();
            }
            return std::to_string(Seconds(start)) + (ok ? " ok" : " failed") +
                   "\nstart_rss: " + std::to_string(startRss) + " B\n";
        });
    const uint64_t outputBytes = StoredBytes(out);
    if (!s.keepProject.empty())
    {
        fs::remove_all(s.keepProject, ec);
        fs::rename(out, s.keepProject, ec);
    }
    fs::remove_all(out, ec);
    failed = text.find(" ok") == std::string::npos;
    return {std::atof(text.c_str()), usage, outputBytes, uint64_t(ResultLines(text)["start_rss"])};
}

void PeerComparison(benchmark::State& state)
{
    Setup s;
    std::string error;
    if (!MakeSetup(s, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
    {
        const Bound bound = LayoutBoundInChild(s);
        if (bound.seconds <= 0)
        {
            state.SkipWithError("the layout bound could not be measured");
            return;
        }
        // Each peer's figures: input MB/s, metadata sync, output bytes, usage.
        struct PeerRun
        {
            double mbps = 0;
            double syncSeconds = 0;
            double durableMBps = 0;
            uint64_t outputBytes = 0;
            Usage usage;
            std::map<std::string, std::pair<uint64_t, size_t>> levels;
        };
        const auto runPeer = [&s](const std::string& command, const fs::path& zarr)
        {
            PeerRun run;
            if (s.oursOnly)
            {
                return run;
            }
            const auto [text, usage] =
                RunMeasured(command + " '" + (s.volume / "tiff").string() + "' '" + zarr.string() +
                            "'" + (s.sync ? " --sync" : ""));
            run.usage = usage;
            run.syncSeconds = s.sync ? 0.0 : MetadataSyncSeconds(zarr);
            run.outputBytes = StoredBytes(zarr);
            run.levels = LevelDigest(zarr);
            std::error_code ec;
            fs::remove_all(zarr, ec);
            run.mbps = ResultLines(text)["input_MBps"];
            run.durableMBps =
                run.mbps > 0 ? double(s.inputBytes) /
                                   (double(s.inputBytes) / (run.mbps * 1e6) + run.syncSeconds) / 1e6
                             : 0.0;
            return run;
        };
        const std::string converter = (s.peers / "peer_zarr_pyramid.py").string();
        const fs::path zarr = s.volume / "peer-out.zarr";
        const PeerRun rows = runPeer("/usr/bin/python3 '" + converter + "'", zarr);
        const PeerRun peer = runPeer("/usr/bin/python3 '" VE_PROJECT_DIR
                                     "/bench/peer_zarr_pyramid_columns.py' --peer '" +
                                         converter + "'",
                                     zarr);
        // The two peers wrote the same pyramid.
        const bool samePyramid = s.oursOnly || (!rows.levels.empty() && rows.levels == peer.levels);
        if (!samePyramid)
        {
            state.SkipWithError("the two zarr peers wrote different pyramids");
            return;
        }
        bool failed = false;
        const OurRun ours = OurConversion(s, failed);
        const double ourSeconds = ours.seconds;
        if (failed || ourSeconds <= 0)
        {
            state.SkipWithError("our conversion failed");
            return;
        }
        const double ourMBps = double(s.inputBytes) / ourSeconds / 1e6;
        const double boundMBps = double(s.inputBytes) / bound.seconds / 1e6;
        const auto ratio = [ourMBps](double theirs) { return theirs > 0 ? ourMBps / theirs : 0.0; };
        state.SetIterationTime(ourSeconds);
        Print("input_MB", double(s.inputBytes) / 1e6, "MB");
        Print("our_input_MBps", ourMBps, "MB/s");
        // Our timing ends with the project's metadata synced to the disk, the peer's with
        // its last write to the page cache: each ratio also with the peer's metadata synced
        // (with VE_PEER_SYNC both sync everything instead).
        Print("peer_input_MBps", peer.mbps, "MB/s");
        Print("ratio_to_peer", ratio(peer.mbps), "x");
        Print("peer_metadata_sync_s", peer.syncSeconds, "s");
        Print("peer_input_MBps_metadata_synced", peer.durableMBps, "MB/s");
        Print("ratio_to_peer_metadata_synced", ratio(peer.durableMBps), "x");
        Print("peers_same_pyramid", samePyramid ? 1.0 : 0.0, "bool");
        Print("row_blocks_peer_input_MBps", rows.mbps, "MB/s");
        Print("ratio_to_row_blocks_peer", ratio(rows.mbps), "x");
        Print("row_blocks_peer_input_MBps_metadata_synced", rows.durableMBps, "MB/s");
        Print("ratio_to_row_blocks_peer_metadata_synced", ratio(rows.durableMBps), "x");
        Print("layout_blocks", bound.blocks, "count");
        Print("layout_height", bound.height, "levels");
        Print("single_block_lz4_MBps", bound.lz4MBps, "MB/s");
        Print("all_cores_lz4_MBps", bound.allCoresLz4MBps, "MB/s");
        Print("fresh_memory_MBps", bound.freshMemoryMBps, "MB/s");
        Print("input_read_s", bound.readSeconds, "s");
        Print("bound_serial_chain_s", bound.serialSeconds, "s");
        Print("bound_all_lz4_over_cores_s", bound.parallelSeconds, "s");
        Print("estimated_bodies_MB", double(bound.blocks) * double(bound.bodyBytes) / 1e6, "MB");
        Print("one_file_write_MBps", bound.writeMBps, "MB/s");
        Print("bound_one_file_write_s", bound.writeSeconds, "s");
        Print("eight_files_write_MBps", bound.eightFilesWriteMBps, "MB/s");
        Print("layout_bound_MBps", boundMBps, "MB/s");
        Print("ratio_to_layout_bound", ourMBps / boundMBps, "x");
        Print("our_cpu_s", ours.usage.cpuSeconds, "s");
        Print("peer_cpu_s", peer.usage.cpuSeconds, "s");
        Print("row_blocks_peer_cpu_s", rows.usage.cpuSeconds, "s");
        Print("our_output_MB", double(ours.outputBytes) / 1e6, "MB");
        // Both write what they store into the page cache: one file takes it at about
        // one_file_write_MBps however many threads write it, many files side by side
        // take it faster. The stored bytes per second of conversion tell whether a side is
        // held by that rate.
        Print("peer_output_MB", double(peer.outputBytes) / 1e6, "MB");
        Print("our_output_MBps", double(ours.outputBytes) / ourSeconds / 1e6, "MB/s");
        Print("peer_output_MBps", double(peer.outputBytes) * peer.mbps / double(s.inputBytes),
              "MB/s");
        Print("our_peak_rss_MB", double(ours.usage.peak) / 1e6, "MB");
        Print("our_peak_pss_MB", double(ours.usage.treePss) / 1e6, "MB");
        Print("our_rss_before_converting_MB", double(ours.startRss) / 1e6, "MB");
        // The memory of each peer: its processes' pages shared with one another (forked
        // workers share their parent's) counted once.
        const auto printPeerMemory = [&ours](const std::string& name, const Usage& usage)
        {
            Print((name + "_peak_rss_MB_largest_process").c_str(), double(usage.peak) / 1e6, "MB");
            Print((name + "_peak_rss_MB_all_processes").c_str(), double(usage.treeRss) / 1e6, "MB");
            Print((name + "_peak_pss_MB_all_processes").c_str(), double(usage.treePss) / 1e6, "MB");
            Print(("peak_pss_ratio_to_" + name).c_str(),
                  usage.treePss > 0 ? double(ours.usage.treePss) / double(usage.treePss) : 0.0,
                  "x");
        };
        printPeerMemory("peer", peer.usage);
        printPeerMemory("row_blocks_peer", rows.usage);
        if (s.budget > 0)
        {
            Print("our_budget_MB", double(s.budget) / 1e6, "MB");
        }
        state.counters["peer_MBps"] = peer.mbps;
        state.counters["our_MBps"] = ourMBps;
        state.counters["ratio"] = ratio(peer.mbps);
        state.counters["ratio_synced"] = ratio(peer.durableMBps);
        state.counters["ratio_row_blocks"] = ratio(rows.mbps);
        state.counters["bound_MBps"] = boundMBps;
        state.counters["of_bound"] = ourMBps / boundMBps;
        state.counters["peak_MB"] = double(ours.usage.peak) / 1e6;
        state.counters["peer_peak_MB"] = double(peer.usage.treePss) / 1e6;
    }
}

// Whole planes read one after another on one thread: the TIFF reader, then tifffile, each
// the best of three passes.
void PlaneReading(benchmark::State& state)
{
    Setup s;
    std::string error;
    if (!MakeSetup(s, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const size_t count = std::min<size_t>(s.planes.size(), 256);
    const uint64_t bytes = uint64_t(count) * uint64_t(s.size.x) * uint64_t(s.size.y) * 2;
    for (auto _ : state)
    {
        // Best of three passes each, taken in turns: on a shared machine one pass may lose
        // the processor for a while.
        const std::string script =
            "import sys, time, numpy, tifffile\n"
            "files = sys.argv[2:]\n"
            "out = numpy.empty(tifffile.imread(files[0]).shape, numpy.uint16)\n"
            "t = time.perf_counter()\n"
            "for f in files: tifffile.imread(f, out=out)\n"
            "print('seconds: %f s' % (time.perf_counter() - t))\n";
        std::string command = "/usr/bin/python3 -c \"$VE_SCRIPT\" x";
        for (size_t z = 0; z < count; ++z)
        {
            command += " '" + s.planes[z] + "'";
        }
        setenv("VE_SCRIPT", script.c_str(), 1);
        double ours = 1e9;
        double theirs = 1e9;
        for (int pass = 0; pass < 3; ++pass)
        {
            DataProvider reader = OpenTIFFs(s.planes, false);
            const auto start = Clock::now();
            for (size_t z = 0; z < count; ++z)
            {
                const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, int(z)),
                                                      glm::ivec3(s.size.x, s.size.y, 1), 0);
                benchmark::DoNotOptimize(plane.GetData());
            }
            ours = std::min(ours, Seconds(start));
            const double seconds = ResultLines(Run(command))["seconds"];
            if (seconds > 0)
            {
                theirs = std::min(theirs, seconds);
            }
        }
        theirs = theirs < 1e9 ? theirs : 0.0;
        state.SetIterationTime(ours);
        Print("tiff_reader_MBps", double(bytes) / ours / 1e6, "MB/s");
        Print("tifffile_MBps", theirs > 0 ? double(bytes) / theirs / 1e6 : 0.0, "MB/s");
        Print("tiff_reader_to_tifffile", theirs > 0 ? theirs / ours : 0.0, "x");
        state.counters["ours_MBps"] = double(bytes) / ours / 1e6;
        state.counters["tifffile_MBps"] = theirs > 0 ? double(bytes) / theirs / 1e6 : 0.0;
    }
}
} // namespace

BENCHMARK(PeerComparison)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(PlaneReading)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
