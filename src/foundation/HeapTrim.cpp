#include "foundation/HeapTrim.h"

#include "foundation/Loggin.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZONELS_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZONELS_ADDRESS_SANITIZER
#endif
#endif

namespace HeapTrim {
namespace {

// Blocks of this size or more are mapped on their own: every picture of 1024 x 1024 pixels or more
// (and the GL's copies of it), while the many smaller blocks of editing and drawing are reused
// from the heap without a system call.
constexpr int kApartBytes = 4 << 20;

// Once the canvas has drawn, the other views draw theirs within this (the texture page's preview,
// which paints once when the library changes even while its page is hidden).
constexpr int kSettleMs = 250;

std::atomic<bool> gAsked{false};  // a trim waits for the next frame
std::atomic<int> gUnderWay{0};    // trims begun after a frame and not yet done

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

void keepLargeBlocksApart() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kApartBytes);
    mallopt(M_TRIM_THRESHOLD, 2 * kApartBytes);
#endif
}

void zeroAndGiveBack(void* memory, std::size_t bytes) {
    auto* begin = static_cast<unsigned char*>(memory);
    unsigned char* end = begin + bytes;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    auto* first = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1));
    auto* last = reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(end) & ~(page - 1));
    // The block is private anonymous memory (the heap or a mapping of its own): its pages dropped
    // with MADV_DONTNEED read as zero from then on.
    if (first >= last || madvise(first, std::size_t(last - first), MADV_DONTNEED) != 0) {
        std::memset(begin, 0, bytes);
        return;
    }
    std::memset(begin, 0, std::size_t(first - begin));
    std::memset(last, 0, std::size_t(end - last));
}

void afterNextFrame() { gAsked = true; }

void frameDrawn() {
    if (!gAsked.exchange(false)) return;
    if (!onGuiThread()) {
        now();
        return;
    }
    ++gUnderWay;
    QTimer::singleShot(kSettleMs, QCoreApplication::instance(), [] {
        QThreadPool::globalInstance()->start([] {
            now();
            --gUnderWay;
        });
    });
}

bool pending() { return gAsked || gUnderWay > 0; }

void now() {
#if defined(__GLIBC__)
    const double before = residentMB();
    const auto start = std::chrono::steady_clock::now();
    // Under AddressSanitizer the blocks come from the sanitizer's allocator, and glibc's is never
    // set up: its first use, from two threads at once, read an arena not yet made.
#if !defined(ZONELS_ADDRESS_SANITIZER)
    malloc_trim(0);
#endif
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double after = residentMB();
    Loggin::instance()(LogLevel::Info, "The heap gave back %.0f MB in %.0f ms: %.0f MB resident\n", before - after,
                       ms, after);
#endif
}

}  // namespace HeapTrim
