#pragma once
// Block profiler: named blocks with call counts and accumulated time, and text summaries.
// The profiler's start time is also the clock of every log line.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quickprof {

enum class TimeFormat { Seconds = 0, Milliseconds = 1, Microseconds = 2, Percent = 3 };

struct ProfileBlock {
    uint64_t startMicros = 0;
    uint64_t cycleMicros = 0;
    double avgCycleMicros = 0.0;
    uint64_t totalMicros = 0;
    int calls = 0;
    std::string name;
};

class Profiler {
public:
    // Microseconds on a monotonic clock; tests may substitute their own.
    using Clock = std::function<uint64_t()>;

    static Profiler& instance();

    explicit Profiler(Clock clock = {});
    ~Profiler();
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    void init(double smoothing, std::string outputFile, unsigned long printPeriod, TimeFormat format);
    void beginBlock(const std::string& name);
    void endBlock(const std::string& name);
    void endCycle();
    ProfileBlock* getProfileBlock(const std::string& name);

    std::string getSortedSummary(TimeFormat format, float threshold);
    std::string getFilteredSummary(std::string filter, TimeFormat format);
    std::string getSortedFilteredSummary(std::string filter, bool exclude, TimeFormat format);

    // Microseconds since the start time.
    uint64_t now() const;
    // Seconds since the start of the process-wide profiler; usable after it is gone.
    static float processSeconds();

    bool enabled = false;
    uint64_t lastCycleEnd = 0;
    uint64_t lastCycleLength = 0;
    std::map<std::string, ProfileBlock> blocks;
    double smoothing = 0.0;
    unsigned long printPeriod = 1;
    TimeFormat timeFormat = TimeFormat::Seconds;
    unsigned cycleCount = 0;
    bool firstCycle = true;

private:
    static const char* unitText(TimeFormat format);
    static double convert(uint64_t micros, TimeFormat format, uint64_t reference);
    std::string sortedLines(TimeFormat format, float threshold,
                            const std::function<bool(const ProfileBlock&)>& keep);
    void error(const std::string& message) const;

    Clock mClock;
    uint64_t mStartTime = 0;  // raw clock value at the start
    std::FILE* mOutputFile = nullptr;
    bool mWriteHeader = true;
};

}  // namespace quickprof

// A profiling block open for the lifetime of a scope, recorded on the GUI thread only.
class ScopedBlock {
public:
    explicit ScopedBlock(std::string name);
    ~ScopedBlock();
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;

private:
    std::string mName;
};
