// Zelk HTTP Downloader: one window that downloads a URL into a folder.
#include <exception>

#include "app/Unit1.h"
#include "platform/vcl/TApplication.h"

int main(int argc, char* argv[]) {
    vcl::TApplication application(argc, argv);
    try {
        vcl::Application->Initialize();
        vcl::Application->SetTitle("Zelk HTTP Downloader");
        vcl::Application->CreateForm(Form1);
        vcl::Application->Run();
    } catch (...) {
        vcl::Application->HandleException(std::current_exception());
        return 1;
    }
    return 0;
}
