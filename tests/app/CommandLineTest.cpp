// The program's command line: help, version, the URL, and what is refused.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

const std::string Usage =
    "Usage: zelk-downloader [OPTION]... [URL]\n"
    "Opens the Zelk HTTP Downloader window, with URL in its URL field.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

}  // namespace

TEST(CommandLine, OptionsDecideInTheirOrderAndOneURLAtMostOpensTheWindow) {
    using enum TStartAction;
    const struct {
        std::vector<std::string> params;
        TStartAction action;
        std::string url;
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
    for (const auto& c : cases) {
        std::string line;
        for (const auto& param : c.params) {
            line += " [" + param + "]";
        }
        SCOPED_TRACE("command line:" + line);
        const TCommandLine parsed = ParseCommandLine(c.params);
        EXPECT_EQ(parsed.Action, c.action);
        EXPECT_EQ(parsed.URL, c.url);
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
