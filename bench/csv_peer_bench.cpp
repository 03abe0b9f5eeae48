// Import of a multivariate CSV file of 1,000,000 rows and 10 columns (about 77 MB: an id,
// eight numbers of several forms and a text category) into a project's metadata store,
// beside pandas.read_csv reading the same file into a frame, in one run. Ours is read,
// parsed and stored; the peer only reads and parses. Each side's peak memory growth is
// printed beside the file's size; the table read back from the store must hold pandas'
// answer (each number column's sum, each region's count). The import runs at equal threads:
// the whole process and pandas on one core (figures beginning "one_core_"), then both on
// all cores (the figures without a prefix).
//
// Settings (environment):
//   VE_CSV_ROWS  rows of the file (default 1000000)
//   VE_CSV_DIR   where the file and the project go (default /tmp/veltrin-csv-<rows>);
//                the file is made once and reused
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "CoreAffinity.h"
#include "PeerResults.h"
#include "ProcessMemory.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "projectfileio/MultivariateDataLoader.h"
#include "projectfileio/ProjectIO.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The peak of PeakResidentBytes started again from the current use.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

fs::path TheFile(int64_t rows, const fs::path& dir)
{
    const fs::path path = dir / "measurements.csv";
    if (fs::exists(dir / "done"))
        return path;
    fs::create_directories(dir);
    std::ofstream out(path, std::ios::binary);
    out << "id,volume,surface,intensity,x,y,z,ratio,score,region\n";
    std::mt19937_64 random(50);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char* regions[] = {"cortex", "striatum", "thalamus", "hippocampus", "cerebellum"};
    char line[512];
    for (int64_t row = 0; row < rows; ++row)
    {
        const int length = std::snprintf(
            line, sizeof line, "%" PRId64 ",%.3f,%.4f,%d,%.5f,%.5f,%.5f,%.6g,%.4e,%s\n", row,
            unit(random) * 5000.0, unit(random) * 800.0, int(unit(random) * 65535),
            unit(random) * 2048.0, unit(random) * 2048.0, unit(random) * 512.0, unit(random),
            (unit(random) - 0.5) * 1e-3, regions[random() % 5]);
        out.write(line, length);
    }
    out.close();
    std::ofstream(dir / "done") << "1";
    return path;
}

const char* const kPeer = R"PY(
import resource, sys, time
import pandas
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
start = time.perf_counter()
cpu = time.process_time()
frame = pandas.read_csv(sys.argv[1])
print("pandas_s: %f s" % (time.perf_counter() - start))
print("pandas_cpu_s: %f s" % (time.process_time() - cpu))
print("pandas_rows: %d count" % len(frame))
for name in frame.columns:
    if name == "region":
        for text, count in frame[name].value_counts().items():
            print("pandas_count_%s: %d count" % (text, count))
    else:
        print("pandas_sum_%s: %.12g" % (name, frame[name].sum()))
        print("pandas_abs_sum_%s: %.12g" % (name, frame[name].abs().sum()))
print("pandas_peak_growth_bytes: %d B" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - before))
)PY";

// One import beside pandas on the cores the process has now; the figures' names begin
// with `prefix`. Our seconds, or 0 when a side failed or the answers differ.
double ImportBesidePandas(benchmark::State& state, const fs::path& dir, const fs::path& csv,
                          int64_t rows, const std::string& prefix)
{
    auto P = [&](const char* name, double value, const char* unit)
    { Print((prefix + name).c_str(), value, unit); };
    const double fileBytes = double(fs::file_size(csv));
    fs::remove_all(dir / "project");
    fs::create_directories(dir / "project");
    ProjectIO::Project project = ProjectIO::CreateProject(dir / "project", "mvd", false);
    const uint64_t base = ResidentBytes();
    ResetPeak();
    const auto start = Clock::now();
    const double cpu = ProcessCpuSeconds();
    const bool imported = project.ImportMultivariateDataCSV("default", csv.string());
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    const double ourCpu = ProcessCpuSeconds() - cpu;
    const double peak = double(PeakResidentBytes() - std::min(PeakResidentBytes(), base));
    const int32_t stored = project.GetNumberOfMVDPoints("default");
    // The answer is the stored table: each number column's sum, each region's count.
    std::map<std::string, double> answer;
    const ProjectIO::DBAccessor db = project.GetDBAccessor();
    const MVD::DataTable table = MVD::Loader(db).LoadDataTable("measurements");
    for (const std::shared_ptr<MVD::Column>& column : table.GetColumns())
    {
        if (column->GetType() == MVD::ColumnType::Float)
        {
            double sum = 0.0;
            static_cast<const MVD::FloatColumn&>(*column).GetValues().ForEachRow(
                [&](float value) { sum += double(value); });
            answer["sum_" + column->GetName()] = sum;
        }
        else
            for (const auto& [text, repeats] : column->GetCategories())
                answer["count_" + text] = repeats + 1;
    }
    project.Close();
    if (!imported || stored != rows)
    {
        state.SkipWithError("the import failed");
        return 0.0;
    }
    const fs::path script = dir / "peer_read_csv.py";
    std::ofstream(script) << kPeer;
    bool ok = false;
    const auto peer =
        RunPeer("/usr/bin/python3 '" + script.string() + "' '" + csv.string() + "'", ok);
    if (!ok || peer.count("pandas_s") == 0)
    {
        state.SkipWithError("the pandas peer failed (python3-pandas missing?)");
        return 0.0;
    }
    P("rows", double(rows), "count");
    P("file_MB", fileBytes / 1e6, "MB");
    P("our_s", ours, "s");
    P("pandas_s", peer.at("pandas_s"), "s");
    P("ratio_pandas_time_to_ours", peer.at("pandas_s") / ours, "x");
    // Ours reads on several workers, pandas on one thread: the CPU time of all threads
    // is the per-core figure.
    P("our_cpu_s", ourCpu, "s");
    P("pandas_cpu_s", peer.at("pandas_cpu_s"), "s");
    P("ratio_pandas_cpu_to_ours", peer.at("pandas_cpu_s") / ourCpu, "x");
    P("our_peak_growth_MB", peak / 1e6, "MB");
    P("our_peak_growth_to_file", peak / fileBytes, "x");
    P("pandas_peak_growth_MB", peer.at("pandas_peak_growth_bytes") / 1e6, "MB");
    P("rows_equal", peer.at("pandas_rows") == double(stored) ? 1 : 0, "");
    // Counts exactly, sums to float precision (ours holds floats, pandas doubles and
    // integers).
    bool same = answer.size() == 14;
    for (const auto& [name, value] : answer)
    {
        const std::string key = "pandas_" + name;
        const std::string scale = "pandas_abs_" + name;
        same = same && peer.count(key) &&
               (name.rfind("count_", 0) == 0
                    ? peer.at(key) == value
                    : std::abs(peer.at(key) - value) <= 1e-6 * peer.at(scale));
    }
    P("same_answer", same ? 1 : 0, "");
    if (!same)
    {
        state.SkipWithError("the stored table is not pandas' frame");
        return 0.0;
    }
    state.counters[prefix + "our_s"] = ours;
    state.counters[prefix + "pandas_s"] = peer.at("pandas_s");
    state.counters[prefix + "speedup"] = peer.at("pandas_s") / ours;
    state.counters[prefix + "peak_to_file"] = peak / fileBytes;
    state.counters[prefix + "speedup_cpu"] = peer.at("pandas_cpu_s") / ourCpu;
    state.counters["same_answer"] = same ? 1.0 : 0.0;
    return ours;
}

void ImportCSVVsPandas(benchmark::State& state)
{
    const int64_t rows = std::atoll(EnvOr("VE_CSV_ROWS", "1000000").c_str());
    const fs::path dir = EnvOr("VE_CSV_DIR", "/tmp/veltrin-csv-" + std::to_string(rows));
    const fs::path csv = TheFile(rows, dir);
    for (auto _ : state)
    {
        // At equal threads: the whole process and pandas on one core, then both on all.
        double seconds = 0.0;
        for (const CoreSetting& setting : EqualThreadSettings())
        {
            const OnCores on(setting.cores);
            const std::string prefix = setting.name == "all_cores" ? "" : setting.name + "_";
            if (!on.pinned)
                state.SkipWithError("the process could not be set on its cores");
            seconds = ImportBesidePandas(state, dir, csv, rows, prefix);
            if (seconds <= 0.0)
                return;
        }
        state.SetIterationTime(seconds);
    }
}
} // namespace

BENCHMARK(ImportCSVVsPandas)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
