/*
 * Turns the program's arguments into a TCommandLine: either a window to open with a URL and
 * connection count, or a help, version or usage-error text to show instead. ParseCommandLine scans
 * the words once and returns at the first word that decides. AnswerCommandLine shows that text and
 * gives the exit code.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/base/CommandLineAnswer.h"
#include "platform/vcl/SysUtils.h"

namespace {

// Starts every usage-error line and the usage line, and comes before the version.
const char ProgramName[] = "zelk-downloader";
// The caption where the answer shows in a box of its own.
const char ProgramTitle[] = "Zelk HTTP Downloader";
const std::string_view ConnectionsOption = "--connections";
// Upper bound for --connections, and also the figure quoted in the usage text and the complaint.
constexpr int MostConnections = 16;

std::string UsageText() {
    return std::string("Usage: ") + ProgramName +
           " [OPTION]... [URL]\n"
           "Opens the Zelk HTTP Downloader window, with URL in its URL field.\n"
           "\n"
           "  -h, --help           show this help and exit\n"
           "      --version        show the version and exit\n"
           "      --connections=N  fetch one file over at most N connections (1 to " +
           std::to_string(MostConnections) + ", default " +
           std::to_string(THttpReader::DefaultConnections) + ")\n";
}

// An answer that opens no window.
TCommandLine Answer(TStartAction Action, std::string Text) {
    TCommandLine CommandLine;
    CommandLine.Action = Action;
    CommandLine.Text = std::move(Text);
    return CommandLine;
}

TCommandLine UsageError(const std::string& Complaint) {
    return Answer(TStartAction::UsageError,
                  std::string(ProgramName) + ": " + Complaint + "\n" + UsageText());
}

// Digits alone, without sign or blanks, within 1 and MostConnections.
std::optional<int> ConnectionCount(std::string_view Value) {
    int Count = 0;
    // from_chars takes no leading '+' or blanks, so "+4" or " 4" stops before the end and fails.
    // "17" parses but is above MostConnections, and "-3" fails the lower bound. An empty value
    // gives an error.
    const auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Count);
    if (Error != std::errc() || End != Value.data() + Value.size() || Count < 1 ||
        Count > MostConnections) {
        return std::nullopt;
    }
    return Count;
}

std::string ConnectionsComplaint() {
    return "option '" + std::string(ConnectionsOption) + "' takes a whole number from 1 to " +
           std::to_string(MostConnections);
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& Params) {
    std::vector<std::string> URLs;
    int Connections = THttpReader::DefaultConnections;
    bool Options = true;
    for (auto Next = Params.begin(); Next != Params.end(); ++Next) {
        const std::string& Param = *Next;
        // After "--", every word, even one starting with '-', is taken as a URL.
        if (Options && Param == "--") {
            Options = false;
        } else if (Options && (Param == "-h" || Param == "--help")) {
            return Answer(TStartAction::ShowHelp, UsageText());
        } else if (Options && Param == "--version") {
            return Answer(TStartAction::ShowVersion,
                          std::string(ProgramName) + " " + ZELK_VERSION + "\n");
        } else if (Options && (Param == ConnectionsOption ||
                               Param.starts_with(std::string(ConnectionsOption) + "="))) {
            // As with getopt, the value is the rest of the word, or else the next word.
            std::string Value;
            if (Param == ConnectionsOption) {
                if (Next + 1 == Params.end()) {
                    return UsageError(ConnectionsComplaint() + "; none was given");
                }
                // Takes the next word as the value, whatever it looks like, and the loop then
                // skips it: "--connections --help" complains about '--help'.
                Value = *++Next;
            } else {
                // For "--connections=8" the value is what follows the '='; "--connections=" gives
                // an empty value, which fails.
                Value = Param.substr(ConnectionsOption.size() + 1);
            }
            const std::optional<int> Count = ConnectionCount(Value);
            if (!Count) {
                return UsageError(ConnectionsComplaint() + ", not '" + Value + "'");
            }
            Connections = *Count;
        } else if (Options && Param.size() > 1 && Param.front() == '-') {
            return UsageError("unknown option '" + Param + "'");
        } else {
            URLs.push_back(Param);
        }
    }
    // Checked only after the loop, so a later --help or bad option still decides before any extra
    // URL.
    if (URLs.size() > 1) {
        return UsageError("one URL at most; '" + URLs[1] + "' is one too many");
    }
    TCommandLine Window;
    Window.URL = URLs.empty() ? "" : URLs.front();
    Window.Connections = Connections;
    return Window;
}

int AnswerCommandLine(const TCommandLine& CommandLine) {
    // Any action other than UsageError, an OpenWindow with empty text included, is shown as no
    // error and exits 0.
    const bool Error = CommandLine.Action == TStartAction::UsageError;
    platform::ShowCommandLineAnswer(ProgramTitle, CommandLine.Text, Error);
    return Error ? 2 : 0;
}

std::vector<std::string> ParamList() {
    std::vector<std::string> Params;
    // ParamStr counts from 1, past the path at 0, up to and including ParamCount.
    for (int i = 1; i <= vcl::ParamCount(); ++i) {
        Params.push_back(vcl::ParamStr(i));
    }
    return Params;
}
