#include "app/CommandLine.h"

#include <cstdio>

#include "platform/vcl/SysUtils.h"

namespace {

const char ProgramName[] = "zelk-downloader";

std::string UsageText() {
    return std::string("Usage: ") + ProgramName +
           " [OPTION]... [URL]\n"
           "Opens the Zelk HTTP Downloader window, with URL in its URL field.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n";
}

TCommandLine UsageError(const std::string& Complaint) {
    return {TStartAction::UsageError, "",
            std::string(ProgramName) + ": " + Complaint + "\n" + UsageText()};
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& Params) {
    std::vector<std::string> URLs;
    bool Options = true;
    for (const std::string& Param : Params) {
        if (Options && Param == "--") {
            Options = false;
        } else if (Options && (Param == "-h" || Param == "--help")) {
            return {TStartAction::ShowHelp, "", UsageText()};
        } else if (Options && Param == "--version") {
            return {TStartAction::ShowVersion, "",
                    std::string(ProgramName) + " " + ZELK_VERSION + "\n"};
        } else if (Options && Param.size() > 1 && Param.front() == '-') {
            return UsageError("unknown option '" + Param + "'");
        } else {
            URLs.push_back(Param);
        }
    }
    if (URLs.size() > 1) {
        return UsageError("one URL at most; '" + URLs[1] + "' is one too many");
    }
    return {TStartAction::OpenWindow, URLs.empty() ? "" : URLs.front(), ""};
}

int AnswerCommandLine(const TCommandLine& CommandLine) {
    const bool Error = CommandLine.Action == TStartAction::UsageError;
    std::fputs(CommandLine.Text.c_str(), Error ? stderr : stdout);
    return Error ? 2 : 0;
}

std::vector<std::string> ParamList() {
    std::vector<std::string> Params;
    for (int i = 1; i <= vcl::ParamCount(); ++i) {
        Params.push_back(vcl::ParamStr(i));
    }
    return Params;
}
