/*
 * Measures named blocks of code and reports them in two ways: smoothed per-cycle figures written
 * to a file, and text summaries of the totals. init() has to come first, since blocks, cycles and
 * summaries do nothing while the profiler is disabled. beginBlock() and endBlock() add elapsed
 * time to an entry in the shared block map, endCycle() folds the cycle's share into an average and
 * prints it at the chosen period, and the summary methods read the running totals. ScopedBlock
 * ties a begin and an end to a C++ scope, for one thread only.
 */
#include "foundation/Profiler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace quickprof {

namespace {

// Steady time, so that a change of the wall clock cannot distort a measurement.
uint64_t steadyMicros() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// The start of the process-wide profiler, kept outside the object so that log lines written
// by late destructors still have a clock. Zero means "not started".
std::atomic<uint64_t> gProcessStart{0};

}  // namespace

Profiler& Profiler::instance() {
    static Profiler profiler;
    return profiler;
}

namespace {

// The first thread to open a block (the GUI thread): its blocks are the only ones recorded, as
// the profiler's records are not shared between threads.
bool onProfilerThread() {
    static const std::thread::id owner = std::this_thread::get_id();
    return std::this_thread::get_id() == owner;
}

}  // namespace

Profiler::Profiler(Clock clock) : mClock(clock ? std::move(clock) : Clock(steadyMicros)) {
    mStartTime = mClock();
    if (!clock) {
        uint64_t expected = 0;
        gProcessStart.compare_exchange_strong(expected, mStartTime);
    }
}

Profiler::~Profiler() {
    if (mOutputFile) std::fclose(mOutputFile);
}

// Times count from mStartTime; a clock reading before it gives 0 instead of wrapping round to a
// huge unsigned number.
uint64_t Profiler::now() const {
    uint64_t t = mClock();
    return t >= mStartTime ? t - mStartTime : 0;
}

float Profiler::processSeconds() {
    // The time may be asked for before anything else has used the profiler; building the instance
    // then sets the start.
    if (gProcessStart.load() == 0) instance();
    uint64_t t = steadyMicros();
    uint64_t start = gProcessStart.load();
    return t >= start ? float(double(t - start) * 0.000001) : 0.0f;
}

void Profiler::error(const std::string& message) const {
    std::printf("[QuickProf error] %s\n", message.c_str());
}

void Profiler::init(double smoothingIn, std::string outputFile, unsigned long printPeriodIn, TimeFormat format) {
    if (enabled) {
        error("Cannot init the profiler multiple times.");
        return;
    }
    enabled = true;
    if (smoothingIn < 0) {
        error("Smoothing parameter must be >= 0. Using 0.");
        smoothing = 0;
    } else if (smoothingIn == 0) {
        smoothing = 0;
    } else {
        // Turns a length in cycles into the weight of the old average: 10 gives exp(-0.1), about
        // 0.905, so a new cycle counts for about 0.095.
        smoothing = std::exp(-1.0 / smoothingIn);
    }
    if (!outputFile.empty()) {
        // If the file cannot be opened the pointer is null, and endCycle() and the destructor then
        // skip it.
        mOutputFile = std::fopen(outputFile.c_str(), "w");
        mWriteHeader = true;
    }
    if (printPeriodIn == 0) {
        error("Print period must be >= 1. Using 1.");
        printPeriod = 1;
    } else {
        printPeriod = printPeriodIn;
    }
    timeFormat = format;
    // Restarts the time origin, so percentages in the summaries are shares of the time since
    // init(), not since construction. For the process-wide profiler the published start moves too,
    // which keeps processSeconds() on the same origin.
    mStartTime = mClock();
    if (this == &instance()) gProcessStart.store(mStartTime);
    lastCycleEnd = now();
}

void Profiler::beginBlock(const std::string& name) {
    if (!enabled) return;
    if (name.empty()) {
        error("Cannot allow unnamed profile blocks.");
        return;
    }
    ProfileBlock& block = blocks[name];
    if (block.name.empty()) block.name = name;
    block.calls += 1;
    // Read last, so that the map lookup and a first insertion are not charged to the block.
    block.startMicros = now();
}

void Profiler::endBlock(const std::string& name) {
    if (!enabled) return;
    ProfileBlock* block = getProfileBlock(name);
    if (!block) return;
    uint64_t t = now();
    uint64_t elapsed = t >= block->startMicros ? t - block->startMicros : 0;
    // endCycle() empties the cycle sum, while the total keeps growing for the summaries.
    block->cycleMicros += elapsed;
    block->totalMicros += elapsed;
}

ProfileBlock* Profiler::getProfileBlock(const std::string& name) {
    auto it = blocks.find(name);
    if (it == blocks.end()) {
        error("The profile block named '" + name + "' does not exist.");
        return nullptr;
    }
    return &it->second;
}

const char* Profiler::unitText(TimeFormat format) {
    switch (format) {
    case TimeFormat::Seconds: return "s";
    case TimeFormat::Milliseconds: return "ms";
    case TimeFormat::Microseconds: return "us";
    case TimeFormat::Percent: return "%";
    }
    return "";
}

double Profiler::convert(uint64_t micros, TimeFormat format, uint64_t reference) {
    switch (format) {
    case TimeFormat::Seconds: return double(micros) * 0.000001;
    case TimeFormat::Milliseconds: return double(micros) * 0.001;
    case TimeFormat::Microseconds: return double(micros);
    case TimeFormat::Percent: return reference == 0 ? 0.0 : double(micros) * 100.0 / double(reference);
    }
    return 0.0;
}

void Profiler::endCycle() {
    if (!enabled) return;
    lastCycleLength = now() - std::min(now(), lastCycleEnd);
    for (auto& [name, block] : blocks) {
        // The first cycle seeds the average, which would otherwise climb slowly from its initial
        // value. Later cycles blend: with smoothing 0.9, an average of 100 and a cycle of 200 give
        // 20 + 90 = 110.
        if (firstCycle)
            block.avgCycleMicros = double(block.cycleMicros);
        else
            block.avgCycleMicros = double(block.cycleMicros) * (1.0 - smoothing) + smoothing * block.avgCycleMicros;
        block.cycleMicros = 0;
    }
    firstCycle = false;
    // The count restarts at 0 and is then raised to 1 below, so with a period of 3 the next line
    // comes three cycles after this one.
    if (mOutputFile && cycleCount % printPeriod == 0) {
        cycleCount = 0;
        if (mWriteHeader) {
            std::fprintf(mOutputFile, "# t(s)");
            for (auto& [name, block] : blocks) std::fprintf(mOutputFile, " %s(%s)", name.c_str(), unitText(timeFormat));
            std::fprintf(mOutputFile, "\n");
            mWriteHeader = false;
        }
        std::fprintf(mOutputFile, "%f", std::max(0.0, double(now()) * 0.000001));
        for (auto& [name, block] : blocks) {
            double value = 0;
            // Worked out on the fractional average against the cycle's length; convert() takes
            // whole microseconds, so the other formats drop the fraction.
            if (timeFormat == TimeFormat::Percent)
                value = lastCycleLength == 0 ? 0.0 : block.avgCycleMicros * 100.0 / double(lastCycleLength);
            else
                value = convert(uint64_t(block.avgCycleMicros), timeFormat, lastCycleLength);
            std::fprintf(mOutputFile, " %f", value);
        }
        std::fprintf(mOutputFile, "\n");
        std::fflush(mOutputFile);
    }
    cycleCount += 1;
    // Read again after the printing, so that the time spent on the file does not count towards the
    // next cycle.
    lastCycleEnd = now();
}

// Lists the kept blocks by total time in ascending order, so the costliest comes last. The
// threshold applies to percentages alone: a block with 1000 of 1000000 microseconds is 0.1% and
// falls below a threshold of 0.2, but would be listed in milliseconds.
std::string Profiler::sortedLines(TimeFormat format, float threshold,
                                  const std::function<bool(const ProfileBlock&)>& keep) {
    if (!enabled) return {};
    const uint64_t reference = now();
    struct Row {
        double value;
        const ProfileBlock* block;
    };
    std::vector<Row> rows;
    for (auto& [name, block] : blocks) {
        if (!keep(block)) continue;
        double value = convert(block.totalMicros, format, reference);
        if (format == TimeFormat::Percent && value < threshold) continue;
        // Points into the map instead of copying, so the map must not lose entries before the
        // lines are built.
        rows.push_back({value, &block});
    }
    // The map is in name order already; a stable sort keeps ties that way.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.value < b.value; });
    std::string out;
    char line[512];
    for (size_t i = 0; i < rows.size(); ++i) {
        const ProfileBlock& b = *rows[i].block;
        double perCall = b.calls > 0 ? double(b.totalMicros) * 0.001 / b.calls : 0.0;
        std::snprintf(line, sizeof line, "%-48s\t%.2f%s (%.2f ms)(%i calls)", (b.name + ":").c_str(),
                      double(float(rows[i].value)), unitText(format), perCall, b.calls);
        if (i) out += "\n";
        out += line;
    }
    return out;
}

std::string Profiler::getSortedSummary(TimeFormat format, float threshold) {
    return sortedLines(format, threshold, [](const ProfileBlock&) { return true; });
}

std::string Profiler::getSortedFilteredSummary(std::string filter, bool exclude, TimeFormat format) {
    return sortedLines(format, 0.2f, [&](const ProfileBlock& b) {
        bool contains = b.name.find(filter) != std::string::npos;
        return exclude ? !contains : contains;
    });
}

std::string Profiler::getFilteredSummary(std::string filter, TimeFormat format) {
    if (!enabled) return {};
    const uint64_t reference = now();
    std::string out;
    char line[512];
    bool first = true;
    for (auto& [name, block] : blocks) {
        if (name.find(filter) == std::string::npos) continue;
        double value = convert(block.totalMicros, format, reference);
        // Gives the mean per call, unlike the sorted summaries, which lead with the total: 6000
        // microseconds over 3 calls print as 2 ms.
        if (block.calls > 0) value /= block.calls;
        std::snprintf(line, sizeof line, "%s: %g %s", name.c_str(), value, unitText(format));
        if (!first) out += "\n";
        out += line;
        first = false;
    }
    return out;
}

}  // namespace quickprof

// A scope opens and closes on one thread.
ScopedBlock::ScopedBlock(std::string name) : mName(std::move(name)) {
    // The first scope made in the process fixes the owning thread, even before init(), so a worker
    // thread must not be the first to make one. Scopes on other threads are ignored without a
    // message.
    if (quickprof::onProfilerThread()) quickprof::Profiler::instance().beginBlock(mName);
}

ScopedBlock::~ScopedBlock() {
    if (quickprof::onProfilerThread()) quickprof::Profiler::instance().endBlock(mName);
}
