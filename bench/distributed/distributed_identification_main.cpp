// Identification of one unknown probe (a full search) over a database file of synthetic records,
// spread over the ranks of the MPI job that runs this program, and, in a job of one rank, the
// single-process search of the same file for the ratio. Every rank runs the same benchmarks with
// the same fixed counts, as their exchanges must meet; rank 0 reports. Memory: the resident
// memory the records added (records_MiB: the shard on the rank where it added most, or the
// whole database), and the whole process's (rss_MiB).
//
//   mpirun -np 4 --bind-to core build/bench/lorix_distributed_bench [--records=N] [--file=PATH]
//
// bench/distributed/run runs it with 1, 2 and 4 ranks. The file (about 1 KB a record) is made on
// first use and kept for later runs.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/core/log.h"
#include "app/identification/distributed_identification.h"
#include "app/mpi/distributed_run.h"
#include "bench/app/synthetic_features.h"

namespace {

using namespace lorix;

ProcessGroup* group = nullptr;
int64_t recordCount = 1'000'000;
std::string databasePath;
std::unique_ptr<DistributedDatabase> shard;  // loaded by the first distributed run

using bench::syntheticFeatures;

// The file of recordCount synthetic records, written in one stream (an append per record would
// walk the whole file each time). Kept when it is already there with the right record count.
void makeDatabaseFile() {
    DatabaseFileCheck check;
    if (checkDatabaseFile(databasePath, check) == kSuccess && check.records == recordCount && !check.torn) return;
    std::fprintf(stderr, "writing %lld synthetic records to %s\n", static_cast<long long>(recordCount),
                 databasePath.c_str());
    std::ofstream out(databasePath, std::ios::binary | std::ios::trunc);
    std::mt19937 rng(2024);
    FeaturesBuffer probe;
    syntheticFeatures(rng, *probe);  // the probe's draw comes first, as makeProbe repeats it
    Bytes bytes;
    for (int64_t i = 0; i < recordCount && out; ++i) {
        FeaturesBuffer f;
        syntheticFeatures(rng, *f);
        SingularPoints sp;
        sp.unsaturatedShare = static_cast<uint8_t>(rng() % 256);
        bytes.clear();
        serializeRecord("bench/record_" + std::to_string(i) + ".tif", *f, sp, bytes);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    if (!out) std::fprintf(stderr, "cannot write %s\n", databasePath.c_str());
}

void makeProbe(FeaturesBuffer& probe) {
    std::mt19937 rng(2024);
    syntheticFeatures(rng, *probe);
}

int64_t residentKiB() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The largest value over the ranks.
int64_t largest(int64_t value) {
    int64_t values[1] = {-value};
    group->minimum(values);
    return -values[0];
}

// threads comparing threads in every rank; block records between exchanges.
void BM_DistributedIdentification(benchmark::State& state) {
    static int64_t shardKiB = 0;
    if (!shard) {
        const int64_t before = residentKiB();
        shard = std::make_unique<DistributedDatabase>();
        const std::string error = loadDistributedDatabase(*group, databasePath, *shard);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        shardKiB = largest(residentKiB() - before);
    }
    engineInit();
    StringLogSink log;
    LogSink* previous = registerLogSink(&log);
    AppSettings settings;
    FeaturesBuffer probe;
    makeProbe(probe);
    DistributedSearchOptions options;
    options.threads = static_cast<int>(state.range(0));
    options.blockRecords = static_cast<int>(state.range(1));
    std::string message;
    int64_t compared = 0;
    for (auto _ : state) {
        message.clear();
        log.clear();
        const DistributedIdentification run =
            identifyDistributed(*group, *probe, 128, *shard, settings, nullptr, message, options);
        if (!run.error.empty()) state.SkipWithError(run.error.c_str());
        compared += run.outcome.compared;
    }
    state.SetItemsProcessed(compared);
    state.counters["ranks"] = group->size();
    state.counters["records_MiB"] = static_cast<double>(shardKiB) / 1024;
    state.counters["rss_MiB"] = static_cast<double>(largest(residentKiB())) / 1024;
    registerLogSink(previous);
    engineShutdown();
}

// The single-process search of the whole file, in a job of one rank only.
void BM_SingleProcessIdentification(benchmark::State& state) {
    static std::unique_ptr<FingerprintDatabase> database;
    static int64_t databaseKiB = 0;
    if (!database) {
        shard.reset();  // one database in memory at a time, its memory back to the system
        malloc_trim(0);
        const int64_t before = residentKiB();
        database = std::make_unique<FingerprintDatabase>();
        if (database->loadDatabase(databasePath) != kSuccess) {
            state.SkipWithError("cannot load the database file");
            return;
        }
        databaseKiB = residentKiB() - before;
    }
    engineInit();
    StringLogSink log;
    LogSink* previous = registerLogSink(&log);
    AppSettings settings;
    FeaturesBuffer probe;
    makeProbe(probe);
    IdentificationArea area;
    area.workerCount = static_cast<int>(state.range(0));
    std::string message;
    int64_t compared = 0;
    for (auto _ : state) {
        message.clear();
        log.clear();
        compared += identifyFingerprint(*probe, 128, *database, settings, nullptr, message, area).compared;
    }
    state.SetItemsProcessed(compared);
    state.counters["ranks"] = 1;
    state.counters["records_MiB"] = static_cast<double>(databaseKiB) / 1024;
    state.counters["rss_MiB"] = static_cast<double>(residentKiB()) / 1024;
    registerLogSink(previous);
    engineShutdown();
}

// Every rank must run each benchmark the same number of times: fixed iterations, no estimate.
void registerBenchmarks() {
    benchmark::RegisterBenchmark("BM_DistributedIdentification", BM_DistributedIdentification)
        ->ArgNames({"threads", "block"})
        ->Args({1, 128})
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (group->size() == 1)
        benchmark::RegisterBenchmark("BM_SingleProcessIdentification", BM_SingleProcessIdentification)
            ->ArgNames({"workers"})
            ->Arg(1)
            ->Arg(4)
            ->Iterations(1)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

// Takes --records=N and --file=PATH out of the arguments.
void takeOwnArguments(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--records=", 10) == 0)
            recordCount = std::stoll(argv[i] + 10);
        else if (std::strncmp(argv[i], "--file=", 7) == 0)
            databasePath = argv[i] + 7;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (databasePath.empty())
        databasePath =
            (std::filesystem::temp_directory_path() / ("lorix-bench-" + std::to_string(recordCount) + ".ndb")).string();
}

// Rank 0's report only.
class SilentReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::unique_ptr<ProcessGroup> job = joinDistributedRun(error);
    if (!job) {
        std::fprintf(stderr, "lorix_distributed_bench: %s\n", error.c_str());
        return 1;
    }
    group = job.get();
    takeOwnArguments(argc, argv);
    if (group->isRoot()) makeDatabaseFile();
    group->allGather({});  // the others wait for the file
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    if (group->isRoot()) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        SilentReporter silent;
        benchmark::RunSpecifiedBenchmarks(&silent);
    }
    benchmark::Shutdown();
    group = nullptr;
    return 0;
}
