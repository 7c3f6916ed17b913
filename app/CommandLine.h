#pragma once

#include <string>
#include <vector>

#include "httpreader/THttpReader.h"

// What the program is asked to do from its command line.
enum class TStartAction { OpenWindow, ShowHelp, ShowVersion, UsageError };

struct TCommandLine {
    TStartAction Action = TStartAction::OpenWindow;
    // For the URL field; empty when none was given.
    std::string URL;
    // At most this many connections fetch one file.
    int Connections = THttpReader::DefaultConnections;
    // The help or the version for standard output, or for a usage error the complaint
    // and the usage for standard error.
    std::string Text;
};

// Reads the arguments after the program's path: -h or --help, --version,
// --connections N (or --connections=N) from 1 to 16, and at most one URL; "--" ends the
// options. Options count in their order: the first of help,
// version or an unknown option decides, as with getopt. A second URL is an error only
// when no option has decided.
TCommandLine ParseCommandLine(const std::vector<std::string>& Params);

// Prints the text of a command line that opens no window where it belongs; gives the
// exit code: 0 for help and version, 2 for a usage error.
int AnswerCommandLine(const TCommandLine& CommandLine);

// The program's arguments after its path, as ParamStr gives them: once the
// application object exists, without the toolkit's own options.
std::vector<std::string> ParamList();
