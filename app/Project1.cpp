// Zelk HTTP Downloader: one window that downloads a URL into a folder.
#include <exception>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "platform/vcl/TApplication.h"

int main(int argc, char* argv[]) {
    // Help and version are answered before the application object connects to a
    // display, so that they need none. Qt's own options are still among the arguments
    // here; a usage error waits until Qt has taken them out, unless no display is
    // named, where the application could not start at all.
    const TCommandLine Early = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (Early.Action == TStartAction::ShowHelp || Early.Action == TStartAction::ShowVersion ||
        (Early.Action == TStartAction::UsageError &&
         !vcl::TApplication::DisplayNamed(argc, argv))) {
        return AnswerCommandLine(Early);
    }
    vcl::TApplication application(argc, argv);
    const TCommandLine CommandLine = ParseCommandLine(ParamList());
    if (CommandLine.Action != TStartAction::OpenWindow) {
        return AnswerCommandLine(CommandLine);
    }
    try {
        vcl::Application->Initialize();
        vcl::Application->SetTitle("Zelk HTTP Downloader");
        // The installed desktop entry, by which docks know the window and its progress.
        vcl::Application->SetDesktopFileName("zelk-downloader");
        vcl::Application->CreateForm(Form1);
        Form1->Edit1->SetText(CommandLine.URL);
        Form1->SetMaxConnections(CommandLine.Connections);
        vcl::Application->Run();
    } catch (...) {
        vcl::Application->HandleException(std::current_exception());
        return 1;
    }
    return 0;
}
