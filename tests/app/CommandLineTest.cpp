// The program's command line: help, version, the URL, and what is refused.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

// The exact help text: ShowHelp cases expect it alone, and every UsageError case expects it after
// the complaint, so any change to the program's help wording must be made here too.
const std::string Usage =
    "Usage: zelk-downloader [OPTION]... [URL]\n"
    "Opens the Zelk HTTP Downloader window, with URL in its URL field.\n"
    "\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "      --connections=N  fetch one file over at most N connections (1 to 16, default 8)\n";

// The arguments as a trace shows them: " [a] [b]".
std::string Shown(const std::vector<std::string>& params) {
    // Each argument is bracketed so that an empty one still shows; {"--connections="} traces as "
    // [--connections=]", and {"--", "a"} as " [--] [a]".
    std::string line;
    for (const auto& param : params) {
        line += " [" + param + "]";
    }
    return line;
}

}  // namespace

// Options are decided in their order: with "--help" then "--bogus" help wins, and reversed the
// unknown option does. "--version" before "--help" shows the version. A "--help" after two URLs
// still shows help, though the two URLs alone are an error.
TEST(CommandLine, OptionsDecideInTheirOrderAndOneURLAtMostOpensTheWindow) {
    using enum TStartAction;
    const struct {
        std::vector<std::string> params;
        TStartAction action;
        std::string url;
        // For ShowHelp this is the whole expected text; for UsageError it is only the complaint,
        // and the check adds Usage after it.
        std::string text;  // for a usage error, the complaint before the usage
    } cases[] = {
        {{}, OpenWindow, "", ""},
        {{"http://example.com/files/a.zip"}, OpenWindow, "http://example.com/files/a.zip", ""},
        {{"--help"}, ShowHelp, "", Usage},
        {{"-h"}, ShowHelp, "", Usage},
        {{"http://example.com/a", "http://example.com/b", "--help"}, ShowHelp, "", Usage},
        {{"--help", "--bogus"}, ShowHelp, "", Usage},
        {{"--version", "--help"}, ShowVersion, "", ""},
        {{"--bogus", "--help"}, UsageError, "", "zelk-downloader: unknown option '--bogus'\n"},
        {{"-x"}, UsageError, "", "zelk-downloader: unknown option '-x'\n"},
        {{"--help=all"}, UsageError, "", "zelk-downloader: unknown option '--help=all'\n"},
        {{"http://example.com/a", "http://example.com/b"},
         UsageError,
         "",
         "zelk-downloader: one URL at most; 'http://example.com/b' is one too many\n"},
        {{"--", "a", "b"},
         UsageError,
         "",
         "zelk-downloader: one URL at most; 'b' is one too many\n"},
        // After "--" everything is a URL, even what looks like an option.
        {{"--", "--help"}, OpenWindow, "--help", ""},
        {{"--", "-h"}, OpenWindow, "-h", ""},
        {{"--", "--"}, OpenWindow, "--", ""},
        {{"http://example.com/a", "--"}, OpenWindow, "http://example.com/a", ""},
        {{"-"}, OpenWindow, "-", ""},
    };
    // SCOPED_TRACE names the failing row in the message, since every row runs inside one test.
    for (const auto& c : cases) {
        SCOPED_TRACE("command line:" + Shown(c.params));
        const TCommandLine parsed = ParseCommandLine(c.params);
        EXPECT_EQ(parsed.Action, c.action);
        EXPECT_EQ(parsed.URL, c.url);
        // Text is checked by action. The version line is matched as three dot-separated numbers,
        // so a new version number needs no change here.
        switch (c.action) {
            case UsageError:
                EXPECT_EQ(parsed.Text, c.text + Usage);
                break;
            case ShowVersion:
                EXPECT_TRUE(std::regex_match(parsed.Text,
                                             std::regex("zelk-downloader \\d+\\.\\d+\\.\\d+\n")))
                    << parsed.Text;
                break;
            default:
                EXPECT_EQ(parsed.Text, c.text);
        }
    }
}

// The value may be given after '=' or as the next word. Only plain digits from 1 to 16 pass: a
// sign, a decimal point, a leading blank, an empty value and a number too big to hold are all
// refused. Without the option the count is 8, and when it is given twice the last one counts.
TEST(CommandLine, ConnectionsTakeAWholeNumberFromOneToSixteen) {
    using enum TStartAction;
    const std::string Wants =
        "zelk-downloader: option '--connections' takes a whole number from 1 to 16";
    const struct {
        std::vector<std::string> params;
        TStartAction action;
        int connections;
        // The complaint is the fixed sentence in Wants followed by the refused value, or by ";
        // none was given" when the option ends the line.
        std::string complaint;  // for a usage error, before the usage
    } cases[] = {
        {{}, OpenWindow, 8, ""},
        {{"--connections", "1"}, OpenWindow, 1, ""},
        {{"--connections=16"}, OpenWindow, 16, ""},
        {{"--connections", "4", "http://example.com/a"}, OpenWindow, 4, ""},
        {{"http://example.com/a", "--connections=3"}, OpenWindow, 3, ""},
        {{"--connections=2", "--connections=5"}, OpenWindow, 5, ""},  // the last one counts
        {{"--connections=0"}, UsageError, 8, Wants + ", not '0'\n"},
        {{"--connections", "17"}, UsageError, 8, Wants + ", not '17'\n"},
        {{"--connections=-1"}, UsageError, 8, Wants + ", not '-1'\n"},
        {{"--connections=+4"}, UsageError, 8, Wants + ", not '+4'\n"},
        {{"--connections=4.0"}, UsageError, 8, Wants + ", not '4.0'\n"},
        {{"--connections= 4"}, UsageError, 8, Wants + ", not ' 4'\n"},
        {{"--connections=four"}, UsageError, 8, Wants + ", not 'four'\n"},
        {{"--connections=99999999999999999999"},
         UsageError,
         8,
         Wants + ", not '99999999999999999999'\n"},
        {{"--connections="}, UsageError, 8, Wants + ", not ''\n"},
        {{"--connections"}, UsageError, 8, Wants + "; none was given\n"},
        // As with getopt, the word after the option is its value, whatever it looks like.
        {{"--connections", "--help"}, UsageError, 8, Wants + ", not '--help'\n"},
        {{"--connections=0", "--help"}, UsageError, 8, Wants + ", not '0'\n"},
        {{"--help", "--connections=0"}, ShowHelp, 8, ""},
        {{"--connection=4"}, UsageError, 8, "zelk-downloader: unknown option '--connection=4'\n"},
        {{"--", "--connections=4"}, OpenWindow, 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("command line:" + Shown(c.params));
        const TCommandLine parsed = ParseCommandLine(c.params);
        EXPECT_EQ(parsed.Action, c.action);
        // Connections is checked only when the window opens, so the 8 in the error rows is never
        // compared. Because of the same check, "--help" before a bad value shows help and leaves
        // the bad value unchecked.
        if (c.action == OpenWindow) {
            EXPECT_EQ(parsed.Connections, c.connections);
        }
        if (c.action == UsageError) {
            EXPECT_EQ(parsed.Text, c.complaint + Usage);
        }
    }
}
