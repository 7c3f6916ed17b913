// The whole window downloads: the real main form, shown, with URL and folder typed
// into its fields and the download button clicked, so that the start handler and
// every progress report's handler run as they do in the program. Fails unless the
// status reads "Done." and the file has the announced size, or, when the server
// announced none, the size of what the reports counted.
//
// It prints the moment the transfer ended on CLOCK_MONOTONIC, the clock of Python's
// time.monotonic(), so that a driver can time the download to the file being complete
// rather than to the end of the process's teardown; and, on every host, how long the
// transfer took from the click, and the process's peak memory where the host tells it.
//
// With --report-stall it also prints the user-interface thread's CPU time across the
// longest pause between two progress reports (the server's stall).
#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#include <time.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/Unit1.h"
#include "platform/vcl/TApplication.h"

namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
std::chrono::microseconds Microseconds(const FILETIME& time) {
    return std::chrono::microseconds(
        ((static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 10);
}

std::chrono::microseconds ThreadCpuTime() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    return Microseconds(kernel) + Microseconds(user);
}

std::chrono::microseconds ProcessCpuTime() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Microseconds(kernel) + Microseconds(user);
}

// Windows has no clock that the driver reads too: the driver times the click alone.
struct EndMoment {};
EndMoment EndMomentNow() {
    return {};
}

void PrintEndAndMemory(EndMoment) {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
        std::printf("peak working set: %llu KiB\n",
                    static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    }
}
#else
std::chrono::microseconds CpuTime(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ToMicroseconds = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return ToMicroseconds(usage.ru_utime) + ToMicroseconds(usage.ru_stime);
}

std::chrono::microseconds ThreadCpuTime() {
    return CpuTime(RUSAGE_THREAD);
}

std::chrono::microseconds ProcessCpuTime() {
    return CpuTime(RUSAGE_SELF);
}

using EndMoment = timespec;
EndMoment EndMomentNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// The driver reads the memory from outside.
void PrintEndAndMemory(const EndMoment& ended) {
    std::printf("transfer ended at %lld.%09ld s monotonic\n", static_cast<long long>(ended.tv_sec),
                ended.tv_nsec);
}
#endif

// What the reports showed, and the longest quiet spell between two of them.
struct ReportLog {
    std::int64_t reports = 0;
    std::int64_t total = 0;
    std::int64_t readed = 0;
    Clock::time_point last;
    std::chrono::microseconds lastCpu{0};
    Clock::duration longestGap{0};
    std::chrono::microseconds cpuInLongestGap{0};
    std::int64_t readedBeforeLongestGap = 0;
};

std::string LastPathSegment(const std::string& url) {
    const auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    bool reportStall = false;
    int connections = THttpReader::DefaultConnections;
    bool usage = argc < 3;
    for (int i = 3; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--report-stall") == 0) {
            reportStall = true;
        } else if (std::strcmp(argv[i], "--connections") == 0 && i + 1 < argc) {
            connections = std::atoi(argv[++i]);
            usage = connections < 1;
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr, "usage: window_bench URL FOLDER [--report-stall] [--connections N]\n");
        return 2;
    }
    const std::string url = argv[1];
    const std::string folder = argv[2];

    vcl::TApplication application(argc, argv);
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zelk HTTP Downloader");
    // As the program names its desktop entry: the dock updates go out as they do there.
    vcl::Application->SetDesktopFileName("zelk-downloader");
    vcl::Application->CreateForm(Form1);
    Form1->SetMaxConnections(connections);
    Form1->Show();
    vcl::Application->ProcessMessages();

    Form1->Edit1->SetText(url);
    Form1->Edit2->SetText(folder);

    // The form's own handler runs first; the log only looks on. The clock and the
    // thread's CPU time are read only when the stall is wanted, so that the plain run
    // costs what the program does. A gap spans one report's handling besides the quiet
    // spell, a few microseconds.
    ReportLog log;
    const TReadProgress original = Form1->Http->OnProgress;
    Form1->Http->OnProgress = TReadProgress(
        original.Receiver(),
        [&log, original, reportStall](vcl::TObject* Sender, std::int64_t TotalSize,
                                      std::int64_t Readed, const std::string& FileName) {
            original(Sender, TotalSize, Readed, FileName);
            if (reportStall) {
                const Clock::time_point now = Clock::now();
                const std::chrono::microseconds cpu = ThreadCpuTime();
                if (log.reports > 0 && now - log.last > log.longestGap) {
                    log.longestGap = now - log.last;
                    log.cpuInLongestGap = cpu - log.lastCpu;
                    log.readedBeforeLongestGap = log.readed;
                }
                log.last = now;
                log.lastCpu = cpu;
            }
            ++log.reports;
            log.total = TotalSize;
            log.readed = Readed;
        });

    const std::chrono::microseconds cpuBefore = ProcessCpuTime();
    const std::chrono::microseconds uiCpuBefore = ThreadCpuTime();
    const Clock::time_point clicked = Clock::now();
    Form1->SpeedButton1->Click();
    const EndMoment ended = EndMomentNow();
    const Clock::duration took = Clock::now() - clicked;
    const std::chrono::microseconds uiCpuOver = ThreadCpuTime() - uiCpuBefore;
    const std::chrono::microseconds cpuOver = ProcessCpuTime() - cpuBefore;

    const std::string status = Form1->Status->Caption();
    std::error_code error;
    const auto written =
        std::filesystem::file_size(std::filesystem::path(folder) / LastPathSegment(url), error);
    const bool complete = !error && log.reports > 0 &&
                          written == static_cast<std::uintmax_t>(log.readed) &&
                          (log.total == UnknownLength || log.readed == log.total);
    std::printf("status \"%s\", %lld of %lld bytes on disk, %lld progress reports\n",
                status.c_str(), error ? -1LL : static_cast<long long>(written),
                static_cast<long long>(log.total), static_cast<long long>(log.reports));
    const auto Seconds = [](std::chrono::microseconds t) {
        return std::chrono::duration<double>(t).count();
    };
    std::printf(
        "process CPU before the transfer: %.3f s, over it: %.3f s, of which the user-interface "
        "thread: %.3f s\n",
        Seconds(cpuBefore), Seconds(cpuOver), Seconds(uiCpuOver));
    std::printf("transfer took %.3f s from the click\n",
                std::chrono::duration<double>(took).count());
    PrintEndAndMemory(ended);
    if (reportStall) {
        std::printf(
            "longest pause between reports: %.3f s after %lld bytes, UI thread CPU %.3f ms\n",
            std::chrono::duration<double>(log.longestGap).count(),
            static_cast<long long>(log.readedBeforeLongestGap),
            std::chrono::duration<double, std::milli>(log.cpuInLongestGap).count());
    }
    return status == "Done." && complete ? 0 : 1;
}
