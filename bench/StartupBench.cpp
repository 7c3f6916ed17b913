// The program entry's steps, then the main form shown; prints CLOCK_MONOTONIC once
// its window is exposed and painted, so that the caller can time the start-up from
// before it launched the process. For platforms where the window cannot be watched
// from outside.
#include <time.h>

#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "app/Unit1.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/TWidget.h"

int main(int argc, char* argv[]) {
    vcl::TApplication application(argc, argv);
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zelk HTTP Downloader");
    vcl::Application->CreateForm(Form1);
    vcl::Application->MainForm()->Show();

    // The loop that Run would enter; an expose is painted before its call returns.
    QWindow* window = vcl::WidgetOf(*vcl::Application->MainForm())->windowHandle();
    while (!window || !window->isExposed()) {
        vcl::Application->HandleMessage();
        window = vcl::WidgetOf(*vcl::Application->MainForm())->windowHandle();
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    std::fflush(stdout);
    return 0;
}
