// lorix-cli eval DIR: extraction and matching measured on an FVC-style set of images.
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/identification/distributed_items.h"
#include "app/evaluation/evaluation_report.h"
#include "app/identification/features_packing.h"
#include "app/evaluation/fvc_evaluation.h"
#include "app/mpi/distributed_run.h"
#include "app/core/settings.h"
#include "cli/command.h"
#include "cli/fingerprint_source.h"
#include "cli/help_layout.h"
#include "lorix/engine.h"
#include "lorix/images.h"

namespace lorix::cli {

namespace {

constexpr const char* kDescription =
    "Extracts every image F_I.tif of DIR (finger F, impression I) once, scores every ordered\n"
    "pair with threshold 0 and reports the FVC protocol and the full matrix.\n";

struct Options {
    std::string directory;
    bool thresholds = false;
    std::string scoresFile;
    std::string detFile;
    std::string reportFile;
    int matchingLevel = -100;
    int extractionLevel = -100;
    int rotation = -1;
    int ratio = 0;
    int threads = 0;
    bool distributed = false;
};

// A progress bar on stderr, only when stderr is a terminal.
class Progress {
public:
    Progress(const char* what, int total, bool root = true)
        : what_(what), total_(total), shown_(root && isatty(STDERR_FILENO) != 0) {}
    void step() {
        const int done = ++done_;
        if (!shown_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        const int width = 40;
        const int filled = total_ ? done * width / total_ : width;
        std::fprintf(stderr, "\r%-12s [%.*s%*s] %d/%d", what_, filled, "########################################",
                     width - filled, "", done, total_);
        if (done == total_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    const char* what_;
    int total_;
    bool shown_;
    std::atomic<int> done_{0};
    std::mutex mutex_;
};

// Runs work(i) for i in 0..count-1 on the given number of threads.
template <class Work>
void parallelFor(int count, int threads, Work work) {
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
}

// CPU time of the calling thread, in seconds: the figures then do not depend on how busy the
// machine is.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Extracted {
    std::unique_ptr<FeaturesBuffer> features = std::make_unique<FeaturesBuffer>();
    SingularPoints singular;
    bool ok = false;
    double milliseconds = 0;     // wall clock
    double cpuMilliseconds = 0;  // this thread's CPU time
};

// A distributed eval's messages: an image a process extracted, a probe's row it scored.
void packExtracted(const Extracted& e, Bytes& out) {
    packValue(out, e.ok);
    packValue(out, e.milliseconds);
    packValue(out, e.cpuMilliseconds);
    if (!e.ok) return;
    packFeatures(out, **e.features);
    packValue(out, e.singular);  // the report draws them
}

bool unpackExtracted(ByteReader& in, Extracted& e) {
    return in.value(e.ok) && in.value(e.milliseconds) && in.value(e.cpuMilliseconds) &&
           (!e.ok || (unpackFeatures(in, **e.features) && in.value(e.singular)));
}

// The items of count that this process works on: all of them, or its share in a distributed run.
std::vector<int> itemsHere(const ProcessGroup* group, int count) {
    if (group) return itemsOfThisProcess(*group, count);
    std::vector<int> all(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) all[static_cast<size_t>(i)] = i;
    return all;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void printRates(const char* title, const ScoreStatistics& s) {
    std::printf("%s: %d genuine, %d impostor comparisons\n", title, s.genuineCount(), s.impostorCount());
    std::printf("  EER %.2f%%  FMR100 %.2f%%  FMR1000 %.2f%%  ZeroFMR %.2f%%\n", 100 * s.equalErrorRate(),
                100 * s.fnmrAtFmr(0.01), 100 * s.fnmrAtFmr(0.001), 100 * s.fnmrAtFmr(0));
    auto distribution = [](const char* name, const std::vector<int>& v) {
        using S = ScoreStatistics;
        std::printf("  %-8s scores: min %d  p5 %d  p25 %d  median %d  p75 %d  p95 %d  max %d\n", name,
                    v.empty() ? 0 : v.front(), S::percentile(v, 0.05), S::percentile(v, 0.25), S::percentile(v, 0.5),
                    S::percentile(v, 0.75), S::percentile(v, 0.95), v.empty() ? 0 : v.back());
    };
    distribution("genuine", s.genuine());
    distribution("impostor", s.impostor());
}

ScoreStatistics statisticsOf(const std::vector<Comparison>& comparisons, const std::vector<int>& matrix, int n,
                             const std::vector<Extracted>& extracted) {
    std::vector<int> genuine, impostor;
    for (const Comparison& c : comparisons) {
        if (!extracted[c.probe].ok || !extracted[c.reference].ok) continue;
        (c.genuine ? genuine : impostor).push_back(matrix[c.probe * n + c.reference]);
    }
    return ScoreStatistics(std::move(genuine), std::move(impostor));
}

// What the report shows of this run: the settings used, the machine, both protocols, the
// settings' thresholds, every full-matrix pair and the CPU time of every extraction.
EvaluationReportInput reportInput(const Options& o, const AppSettings& settings, const EngineParams& params,
                                  int rotation, int ratio, int threads, const std::vector<SetImage>& images,
                                  const std::vector<Extracted>& extracted, const std::vector<int>& matrix,
                                  const ScoreStatistics& fvc, const ScoreStatistics& full) {
    const int n = static_cast<int>(images.size());
    int readable = 0;
    for (const Extracted& e : extracted) readable += e.ok;
    EvaluationReportInput in;
    in.set = o.directory;
    in.settings = {{"Set", o.directory},
                   {"Images", std::to_string(n) + " (" + std::to_string(readable) + " read)"},
                   {"Extraction level", std::to_string(params.extractionLevel)},
                   {"Matching level", std::to_string(params.matchingLevel)},
                   {"Matching performance", std::to_string(settings.matchingPerformance)},
                   {"Allowed rotation", std::to_string(rotation) + " degrees"},
                   {"Image scaling ratio", std::to_string(ratio) + " %"},
                   {"Extraction time", "CPU time of the extracting thread"}};
    in.machine = describeMachine();
    in.machine.emplace_back("Threads used", std::to_string(threads));
    in.protocols = {{"FVC protocol", &fvc}, {"full matrix", &full}};
    const int row = std::clamp(settings.matchingPerformance, 0, kMatchingPerformanceLevels - 1);
    const char* far[kFarLevels] = {"FAR 0,1 %", "FAR 0,01 %", "FAR 0,001 %"};
    for (int f = 0; f < kFarLevels; ++f) in.thresholds.push_back({far[f], thresholdTable[row][f]});
    for (int i = 0; i < n; ++i) {
        const Extracted& e = extracted[static_cast<size_t>(i)];
        in.images.push_back({images[static_cast<size_t>(i)].path, e.ok ? &**e.features : nullptr,
                             e.ok ? &e.singular : nullptr});
        if (e.ok) in.extractionMs.push_back(e.cpuMilliseconds);
    }
    for (const Comparison& c : fullMatrix(images)) {
        if (!extracted[static_cast<size_t>(c.probe)].ok || !extracted[static_cast<size_t>(c.reference)].ok) continue;
        const int score = matrix[static_cast<size_t>(c.probe) * n + c.reference];
        in.pairs.push_back({c.probe, c.reference, score, c.genuine});
    }
    in.ratio = ratio;
    return in;
}

int runEval(const Options& o) {
    // A distributed run deals the images and then the probes out over the job's processes; the
    // root gathers the scores and reports.
    std::unique_ptr<ProcessGroup> group;
    if (o.distributed) {
        std::string failure;
        group = joinDistributedRun(failure);
        if (!group) {
            std::fprintf(stderr, "lorix-cli eval: --distributed: %s\n", failure.c_str());
            return kExitUsage;
        }
    }
    const bool root = !group || group->isRoot();
    const int processes = group ? group->size() : 1;
    AppSettings settings;
    if (!loadToolSettings("", settings)) return kExitProblem;  // a bad lorix.cfg here is told, not ignored
    EngineParams params;
    getEngineParams(params);
    params.extractionLevel = o.extractionLevel >= 0 ? o.extractionLevel : extractionLevelFromSlider(settings.enrollmentPerformance);
    params.matchingLevel = o.matchingLevel >= 0 ? o.matchingLevel : matchingLevelFromSlider(settings.matchingPerformance);
    setEngineParams(params);
    const int rotation = o.rotation >= 0 ? o.rotation : settings.maxRotation;
    const int ratio = o.ratio > 0 ? o.ratio : static_cast<int>(settings.fileImageRatio);
    const int threads = o.threads > 0 ? o.threads : std::max(1u, std::thread::hardware_concurrency());

    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(o.directory, error))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    if (error) {
        if (!root) return kExitProblem;
        std::fprintf(stderr, "lorix-cli eval: cannot read the directory '%s': %s\n", o.directory.c_str(),
                     error.message().c_str());
        return kExitProblem;
    }
    const std::vector<SetImage> images = fvcSetImages(names, o.directory);
    const int n = static_cast<int>(images.size());
    if (n < 2) {
        if (!root) return kExitProblem;
        std::fprintf(stderr, "lorix-cli eval: fewer than two F_I.tif images in '%s'\n", o.directory.c_str());
        return kExitProblem;
    }
    if (root)
        std::printf("Set %s: %d images, extraction level %d, matching level %d, rotation %d, ratio %d%%, %d threads\n",
                    o.directory.c_str(), n, params.extractionLevel, params.matchingLevel, rotation, ratio,
                    threads * processes);

    std::vector<Extracted> extracted(static_cast<size_t>(n));
    const std::vector<int> imagesHere = itemsHere(group.get(), n);
    {
        Progress progress("extracting", static_cast<int>(imagesHere.size()), root);
        parallelFor(static_cast<int>(imagesHere.size()), threads, [&](int k) {
            const int i = imagesHere[static_cast<size_t>(k)];
            FingerprintImage image;
            Extracted& e = extracted[static_cast<size_t>(i)];
            if (image.readTiff(images[static_cast<size_t>(i)].path) == 0) {
                const auto start = std::chrono::steady_clock::now();
                const double cpuStart = threadCpuSeconds();
                extractFeatures(image.width(), image.height(), image.rowPointers(), ratio, **e.features, e.singular);
                e.cpuMilliseconds = 1000 * (threadCpuSeconds() - cpuStart);
                e.milliseconds =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                e.ok = true;
            }
            progress.step();
        });
    }
    if (group && !bringItemsTogether(
                     *group, n, [&](int i, Bytes& out) { packExtracted(extracted[static_cast<size_t>(i)], out); },
                     [&](int i, ByteReader& in) { return unpackExtracted(in, extracted[static_cast<size_t>(i)]); },
                     true)) {
        std::fprintf(stderr, "lorix-cli eval: the processes' features did not arrive whole\n");
        return kExitProblem;
    }
    int failed = 0;
    double extractionMs = 0, extractionCpuMs = 0;
    for (int i = 0; i < n; ++i) {
        if (!extracted[static_cast<size_t>(i)].ok) {
            if (root)
                std::fprintf(stderr, "lorix-cli eval: cannot read '%s'; left out\n", images[static_cast<size_t>(i)].path.c_str());
            ++failed;
        }
        extractionMs += extracted[static_cast<size_t>(i)].milliseconds;
        extractionCpuMs += extracted[static_cast<size_t>(i)].cpuMilliseconds;
    }

    // Every ordered pair, one probe per task so that its pair tables are built once.
    std::vector<int> matrix(static_cast<size_t>(n) * n, 0);
    std::atomic<long> comparisons{0};
    std::atomic<bool> matcherFailed{false};
    std::vector<double> probeCpuSeconds(static_cast<size_t>(n), 0);
    std::vector<int64_t> probeComparisons(static_cast<size_t>(n), 0);
    std::vector<uint8_t> probeFailed(static_cast<size_t>(n), 0);
    const auto scoringStart = std::chrono::steady_clock::now();
    const std::vector<int> probesHere = itemsHere(group.get(), n);
    {
        Progress progress("matching", static_cast<int>(probesHere.size()), root);
        parallelFor(static_cast<int>(probesHere.size()), threads, [&](int k) {
            const int p = probesHere[static_cast<size_t>(k)];
            std::unique_ptr<MatchWorkspace, void (*)(MatchWorkspace*)> ws(
                createMatchWorkspace(kDefaultWorkspaceCapacity1, kDefaultWorkspaceCapacity2), freeMatchWorkspace);
            auto scratch = std::make_unique<FeaturesBuffer>();
            const double cpuStart = threadCpuSeconds();
            bool first = true;
            for (int r = 0; r < n && ws && extracted[static_cast<size_t>(p)].ok; ++r) {
                if (r == p || !extracted[static_cast<size_t>(r)].ok) continue;
                const FingerprintFeatures& reference = **extracted[static_cast<size_t>(r)].features;
                copyFeatures(reference, **scratch);
                std::memcpy((*scratch)->blockMap, reference.blockMap, kBlockMapBytes);
                MatchContext ctx;
                ctx.probe = &**extracted[static_cast<size_t>(p)].features;
                ctx.reference = &**scratch;
                ctx.allowedRotation = rotation;
                ctx.threshold = 0;  // no early stop hides a score
                ctx.probeState = first ? kProbeStateNew : kProbeStateReuse;
                ctx.workspace = ws.get();
                first = false;
                const int score = matchFeatures(ctx, nullptr, nullptr);
                if (score < 0) probeFailed[static_cast<size_t>(p)] = 1;
                matrix[static_cast<size_t>(p) * n + r] = std::max(score, 0);
                ++probeComparisons[static_cast<size_t>(p)];
            }
            if (!ws) probeFailed[static_cast<size_t>(p)] = 1;
            probeCpuSeconds[static_cast<size_t>(p)] = threadCpuSeconds() - cpuStart;
            progress.step();
        });
    }
    if (group) {
        auto packRow = [&](int p, Bytes& out) {
            packValues(out, matrix.data() + static_cast<size_t>(p) * n, static_cast<size_t>(n));
            packValue(out, probeCpuSeconds[static_cast<size_t>(p)]);
            packValue(out, probeComparisons[static_cast<size_t>(p)]);
            packValue(out, probeFailed[static_cast<size_t>(p)]);
        };
        auto unpackRow = [&](int p, ByteReader& in) {
            return in.values(matrix.data() + static_cast<size_t>(p) * n, static_cast<size_t>(n)) &&
                   in.value(probeCpuSeconds[static_cast<size_t>(p)]) &&
                   in.value(probeComparisons[static_cast<size_t>(p)]) && in.value(probeFailed[static_cast<size_t>(p)]);
        };
        const bool whole = bringItemsTogether(*group, n, packRow, unpackRow, false);
        if (!root) return kExitOk;  // the root reports
        if (!whole) {
            std::fprintf(stderr, "lorix-cli eval: the processes' scores did not arrive whole\n");
            return kExitProblem;
        }
    }
    for (int p = 0; p < n; ++p) {
        comparisons += probeComparisons[static_cast<size_t>(p)];
        if (probeFailed[static_cast<size_t>(p)]) matcherFailed = true;
    }
    const double scoringSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - scoringStart).count();

    const ScoreStatistics fvc = statisticsOf(fvcProtocol(images), matrix, n, extracted);
    const ScoreStatistics full = statisticsOf(fullMatrix(images), matrix, n, extracted);
    double matchingCpuSeconds = 0;
    for (double s : probeCpuSeconds) matchingCpuSeconds += s;
    const int extractedCount = std::max(1, n - failed);
    std::printf("Extraction: %.1f ms CPU per image (%.1f ms wall; %d images%s)\n", extractionCpuMs / extractedCount,
                extractionMs / extractedCount, n - failed, failed ? ", some unreadable" : "");
    std::printf("Matching: %ld comparisons, %.0f per CPU second (one core), %.0f per second on %d threads\n",
                comparisons.load(), static_cast<double>(comparisons.load()) / std::max(matchingCpuSeconds, 1e-9),
                static_cast<double>(comparisons.load()) / scoringSeconds, threads * processes);
    printRates("FVC protocol", fvc);
    printRates("Full matrix", full);
    if (o.thresholds) {
        const int row = std::clamp(settings.matchingPerformance, 0, kMatchingPerformanceLevels - 1);
        const char* far[kFarLevels] = {"0,1 %", "0,01 %", "0,001 %"};
        std::printf("Thresholds of matching performance %d:\n", row);
        for (int f = 0; f < kFarLevels; ++f) {
            const int t = thresholdTable[row][f];
            std::printf("  FAR %-8s threshold %3d: FVC FMR %.2f%% FNMR %.2f%%, full FMR %.3f%% FNMR %.2f%%\n", far[f],
                        t, 100 * fvc.falseMatchRate(t), 100 * fvc.falseNonMatchRate(t), 100 * full.falseMatchRate(t),
                        100 * full.falseNonMatchRate(t));
        }
    }
    int exitCode = matcherFailed ? kExitProblem : (failed ? kExitProblem : kExitOk);
    if (matcherFailed) std::fprintf(stderr, "lorix-cli eval: some comparisons failed (-1)\n");
    if (!o.scoresFile.empty()) {
        std::ofstream csv(o.scoresFile);
        csv << "probe,reference,score,kind\n";
        for (const Comparison& c : fullMatrix(images)) {
            if (!extracted[static_cast<size_t>(c.probe)].ok || !extracted[static_cast<size_t>(c.reference)].ok) continue;
            csv << baseName(images[static_cast<size_t>(c.probe)].path) << ','
                << baseName(images[static_cast<size_t>(c.reference)].path) << ','
                << matrix[static_cast<size_t>(c.probe) * n + c.reference] << ','
                << (c.genuine ? "genuine" : "impostor") << '\n';
        }
        if (!csv) {
            std::fprintf(stderr, "lorix-cli eval: cannot write '%s'\n", o.scoresFile.c_str());
            exitCode = kExitProblem;
        }
    }
    if (!o.detFile.empty()) {
        std::ofstream svg(o.detFile);
        svg << detCurveSvg({{"FVC protocol", &fvc}, {"full matrix", &full}});
        if (!svg) {
            std::fprintf(stderr, "lorix-cli eval: cannot write '%s'\n", o.detFile.c_str());
            exitCode = kExitProblem;
        }
    }
    std::string reportError;
    if (!o.reportFile.empty() &&
        !writeEvaluationReport(
            reportInput(o, settings, params, rotation, ratio, threads, images, extracted, matrix, fvc, full),
            o.reportFile, reportError)) {
        std::fprintf(stderr, "lorix-cli eval: %s\n", reportError.c_str());
        exitCode = kExitProblem;
    }
    return exitCode;
}

CommandRun setupEval(CLI::App& command) {
    auto o = std::make_shared<Options>();
    describeCommand(command, "DIR [OPTIONS]", kDescription);
    command.footer("Settings come from lorix.cfg in the current directory when it is there.\n");
    command.add_option("DIR", o->directory)->required();
    command.add_flag("--thresholds", o->thresholds, "FMR and FNMR at the thresholds of the settings' threshold table");
    command.add_option("--scores", o->scoresFile, "every score as CSV: probe,reference,score,genuine|impostor")
        ->option_text("FILE");
    command.add_option("--det", o->detFile, "the DET curves of both protocols")->option_text("FILE.svg");
    command
        .add_option("--report", o->reportFile,
                    "one self-contained HTML page: rates, DET curves, score histograms with\n"
                    "the settings' thresholds, the worst pairs with thumbnails, extraction times")
        ->option_text("OUT.html");
    command
        .add_option("--matching-level", o->matchingLevel,
                    "matching level 0 (QUALITY) .. 5 (SPEED); default from the settings")
        ->option_text("N")
        ->check(CLI::Range(0, 5));
    command
        .add_option("--extraction-level", o->extractionLevel,
                    "extraction level 0 (SPEED) .. 3 (QUALITY); default from the settings")
        ->option_text("N")
        ->check(CLI::Range(0, 3));
    command.add_option("--rotation", o->rotation, "allowed finger rotation; default from the settings")
        ->option_text("DEGREES")
        ->check(CLI::Range(0, 360));
    command.add_option("--ratio", o->ratio, "image scaling ratio; default from the settings")
        ->option_text("PERCENT")
        ->check(CLI::Range(1, 1000));
    command
        .add_option("--threads", o->threads,
                    "worker threads; default all cores (the figures do not depend on it)")
        ->option_text("N")
        ->check(CLI::Range(1, 1024));
    command.add_flag("--distributed", o->distributed,
                     "deal the images and comparisons out over the processes of an MPI job (start under "
                     "mpirun); --threads then counts per process");
    return [o] { return runEval(*o); };
}

const Registration registration{"eval", "measure extraction and matching on an FVC-style image set", &setupEval};

}  // namespace

}  // namespace lorix::cli
