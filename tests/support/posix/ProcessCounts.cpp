/*
 * Measures the running process through /proc/self: threads and open descriptors as directory entry
 * counts, resident memory from statm.
 */
#include "tests/support/ProcessCounts.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

std::size_t EntriesIn(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

}  // namespace

std::size_t ThreadCount() {
    return EntriesIn("/proc/self/task");
}

std::size_t OpenHandleCount() {
    return EntriesIn("/proc/self/fd");
}

std::size_t ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    // The second statm field counts pages: for example, 300 pages of 4096 bytes give 1200 KiB.
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / 1024;
}
