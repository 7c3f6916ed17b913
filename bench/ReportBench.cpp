// What one progress report costs the user-interface thread: the form's progress
// handler called as a transfer's reports call it, 1025 bytes apart, on a shown main
// form, with the display frames running as they do during a transfer. Prints the
// handler's time per report, and that of the percentage's formatting alone.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/Unit1.h"
#include "platform/vcl/DeferredDisplay.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TApplication.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t Chunk = 1025;
constexpr std::int64_t Reports = 1'000'000;
constexpr std::int64_t Total = Chunk * Reports;
// Reports between two display frames at 40 MiB/s.
constexpr std::int64_t ReportsPerFrame = 40 * 1024 * 1024 / Chunk / 10;

double NanosecondsEach(Clock::duration elapsed, std::int64_t count) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(count);
}

}  // namespace

int main(int argc, char** argv) {
    vcl::TApplication application(argc, argv);
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    Form1->Show();
    vcl::Application->ProcessMessages();

    // The frames are drawn apart from the handler's time.
    Clock::duration inHandler{};
    const std::string name = "bench.bin";
    for (std::int64_t report = 1; report <= Reports; ++report) {
        const Clock::time_point start = Clock::now();
        Form1->HttpProgress(Form1->Http, Total, report * Chunk, name);
        inHandler += Clock::now() - start;
        if (report % ReportsPerFrame == 0) {
            vcl::UpdateDisplaysNow();
        }
    }
    vcl::UpdateDisplaysNow();

    std::size_t length = 0;
    const Clock::time_point start = Clock::now();
    for (std::int64_t report = 1; report <= Reports; ++report) {
        length += vcl::FormatFloat("#.###\" %\"",
                                   vcl::FloatDiv(report * Chunk, Total) * 100).size();
    }
    const Clock::duration formatting = Clock::now() - start;

    std::printf("progress handler: %.0f ns a report; the percentage's formatting: %.0f ns (%zu)\n",
                NanosecondsEach(inHandler, Reports), NanosecondsEach(formatting, Reports), length);
    return Form1->percent->Caption() == "100 %" ? 0 : 1;
}
