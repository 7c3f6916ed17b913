// The download worker over the scripted Internet backend. The input says which step
// fails (open, connect, open request, send, or none), the URL's form and object name,
// the body chunks' sizes (a chunk of 0 bytes ends the body), the response lines (status
// lines, Content-Length headers with the body's length, a near miss, any number, any
// text or one too long to query, Content-Disposition values, and raw lines), what the
// folder holds already (a file under the name the download takes, the earlier copy of
// the same link or of another, a file under the numbered name, a part of another
// program, an earlier part of the same link), whether a read fails after the last chunk,
// whether the target folder is missing, and the URL that the answer came from.
//
// What the worker promises: it reads a body only after every step worked, the status
// was 2xx and the Content-Length is absent or parses. It saves under the name that the
// Content-Disposition and the final URL give, inside the target folder; a file already
// there under that name stays unless the name is the link's own or the file is the
// earlier copy of this link, else the first free numbered name is taken. Until the body
// is whole, every file there stays as it was and the part holds what arrived; then the
// file holds exactly the body. It succeeds exactly when the body ended cleanly, all of
// an announced length arrived and the file could be made; each report carries the
// total (or UnknownLength) and the file's name, in order, at most 1025 bytes apart; it
// closes each handle once, in reverse order.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTempDir.h"
#include "httpreader/ByteCount.h"
#include "httpreader/DownloadName.h"
#include "httpreader/PartFile.h"
#include "httpreader/ReaderEvents.h"
#include "httpreader/ResumePoint.h"
#include "httpreader/THttpReaderThread.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TThread.h"
#include "platform/wininet/HttpResponseHeaders.h"
#include "tests/support/ScriptedInternet.h"
#include "tests/support/WorkerRun.h"

namespace fs = std::filesystem;

namespace {

// What the fuzzer puts in the folder; each one tells by its bytes which file it is.
const std::string PreviousContents = "previous contents";
const std::string NumberedContents = "numbered contents";
const std::string ForeignPartContents = "another program's part";
const std::string EarlierPartContents = "an earlier transfer's part";
// A dot file: no name the worker chooses can be it.
const std::string EarlierPartName = ".earlier.part";
const std::string OtherUrl = "http://other/elsewhere.bin";

// The longest name a folder takes.
constexpr std::size_t NameMax = 255;
// The most bytes one progress report may add: a kilobyte and one.
constexpr std::int64_t MostPerReport = 1025;

std::unique_ptr<vcl::TApplication> TheApplication;

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

bool SetAttribute(const fs::path& path, const char* attribute, const std::string& value) {
    return ::lsetxattr(path.c_str(), attribute, value.data(), value.size(), 0) == 0;
}

std::optional<std::string> Attribute(const fs::path& path, const char* attribute) {
    std::string value(4096, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), attribute, value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// Whether the scratch folder keeps extended attributes: where it does not, no part can
// be marked, and no planted file can name its origin.
bool FolderKeepsAttributes(const fs::path& root) {
    static const bool keeps = [&] {
        const fs::path probe = root / "attribute-probe";
        WriteFile(probe, "");
        const bool set = SetAttribute(probe, PartAttribute::OriginUrl, "probe") &&
                         Attribute(probe, PartAttribute::OriginUrl) == "probe";
        std::error_code ignored;
        fs::remove(probe, ignored);
        return set;
    }();
    return keeps;
}

// A Content-Length by its definition: digits only, at most the largest signed 64-bit value.
std::optional<std::int64_t> LengthByDefinition(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        if (value > (Largest - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Whether the response lets the body be read, and the length it frames it with:
// null unless the status is 2xx and the Content-Length is absent (UnknownLength) or one
// value that fits the header buffer and parses.
std::optional<std::int64_t> ReadableLength(const HttpResponseHeaders& headers) {
    DWORD status = 0;
    DWORD size = sizeof status;
    DWORD index = 0;
    if (!headers.Query(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, &index) ||
        status < 200 || status > 299) {
        return std::nullopt;
    }
    const std::string* first = headers.Find("Content-Length");
    if (!first) {
        return UnknownLength;
    }
    for (DWORD i = 1; const std::string* other = headers.Find("Content-Length", i); ++i) {
        if (*other != *first) {
            return std::nullopt;
        }
    }
    // The value and its terminating NUL must fit.
    if (first->size() >= THttpReaderThread::HeaderBufferSize) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> parsed = ParseByteCount(*first);
    FUZZ_CHECK(parsed == LengthByDefinition(*first));
    return parsed;
}

std::string PercentEncoded(std::string_view bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += '%';
        text += Hex[b >> 4];
        text += Hex[b & 15];
    }
    return text;
}

std::string DispositionLine(FuzzedDataProvider& input, const std::string& objectName) {
    std::string value;
    switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            value = "attachment; filename=\"x.bin\"";
            break;
        case 1:
            value = "attachment; filename*=UTF-8''" +
                    PercentEncoded(input.ConsumeRandomLengthString(16));
            break;
        case 2:
            value = input.ConsumeBool() ? "attachment; filename=\"../../x\""
                                        : "attachment; filename*=UTF-8''..%2F..%5Cx";
            break;
        case 3:
            // The link's own name, given by the server.
            value = "attachment; filename=\"" + objectName + "\"";
            break;
        case 4: {
            // Past the longest name, and past the worker's first header buffer.
            const auto length = input.ConsumeIntegralInRange<std::size_t>(240, 1100);
            value = "inline; filename=" + std::string(length, 'n') + ".tar.gz";
            break;
        }
        default:
            value = input.ConsumeRandomLengthString(48);
    }
    return "Content-Disposition: " + value;
}

std::string Line(FuzzedDataProvider& input, std::size_t bodySize, const std::string& objectName) {
    std::string line;
    switch (input.ConsumeIntegralInRange(0, 7)) {
        case 0: {
            static constexpr int Codes[] = {200, 201, 204, 206, 299, 300, 304, 404, 500, 100, 199};
            const auto which = input.ConsumeIntegralInRange<std::size_t>(0, std::size(Codes));
            const int code = which < std::size(Codes) ? Codes[which] : input.ConsumeIntegral<int>();
            line = "HTTP/1.1 " + std::to_string(code) + " Reason";
            break;
        }
        case 1:
            line = "Content-Length: " + std::to_string(bodySize);
            break;
        case 2:
            line = "content-length:" + std::to_string(static_cast<std::int64_t>(bodySize) +
                                                      input.ConsumeIntegralInRange(-2, 2));
            break;
        case 3:
            line = "Content-Length: " + std::to_string(input.ConsumeIntegral<std::uint32_t>());
            break;
        case 4:
            line = "Content-Length: " + input.ConsumeRandomLengthString(24);
            break;
        case 6:
            line = DispositionLine(input, objectName);
            break;
        case 7: {
            // The right length in about as many digits as the worker's buffer holds.
            const auto zeros = input.ConsumeIntegralInRange<std::size_t>(1010, 1030);
            line = "Content-Length: " + std::string(zeros, '0') + std::to_string(bodySize);
            break;
        }
        default:
            line = input.ConsumeRandomLengthString(48);
    }
    // The HTTP client refuses a header holding NUL, so none reaches the worker.
    std::erase(line, '\0');
    return line;
}

std::string ObjectName(FuzzedDataProvider& input) {
    constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789._-";
    std::string name = "f";
    for (const char c : input.ConsumeRandomLengthString(12)) {
        name += Letters[static_cast<unsigned char>(c) % Letters.size()];
    }
    return name;
}

// The URL the answer came from, after redirects; empty: the one the worker asked for.
std::string FinalUrl(FuzzedDataProvider& input, const std::string& url) {
    switch (input.ConsumeIntegralInRange(0, 6)) {
        case 1:
            return "http://other/redirected.zip";
        case 2:
            return "http://other/dir/";
        case 3:
            return "http://other/%2e%2e%2f%2e%2e%2fx";
        case 4:
            // Longer than the worker's first buffer for it.
            return "http://other/" + std::string(2100, 'u');
        case 5:
            return "http://other/get?name=a.txt#f";
        case 6:
            return url;
        default:
            return {};
    }
}

// The quoted argument of the first logged call that starts with `start`.
std::string QuotedArgument(const std::vector<std::string>& calls, std::string_view start) {
    for (const std::string& call : calls) {
        if (call.starts_with(start)) {
            const std::size_t end = call.find('"', start.size());
            return call.substr(start.size(), end - start.size());
        }
    }
    return {};
}

// What a file or folder holds: a file's bytes, and the marks a download leaves on it.
struct Entry {
    std::string contents;
    std::optional<std::string> origin;
    bool partMark = false;

    bool operator==(const Entry&) const = default;
};

// Every file and folder under a folder, by its path there; a folder's ends in "/".
using Folder = std::map<std::string, Entry>;

Folder Listing(const fs::path& root) {
    Folder listing;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().lexically_relative(root).string();
        if (entry.is_symlink()) {
            listing[relative] = {.contents = "<symbolic link>"};
        } else if (entry.is_directory()) {
            listing[relative + "/"] = {};
        } else if (entry.is_regular_file()) {
            listing[relative] = {ReadFile(entry.path()).value_or("<unreadable>"),
                                 Attribute(entry.path(), PartAttribute::OriginUrl),
                                 Attribute(entry.path(), PartAttribute::Part).has_value()};
        } else {
            listing[relative] = {.contents = "<special file>"};
        }
    }
    return listing;
}

void Empty(const fs::path& root) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root)) {
        fs::remove_all(entry.path(), ignored);
    }
}

struct Planted {
    bool file = false;  // under the name the download takes
    std::optional<std::string> fileOrigin;
    bool numbered = false;  // under that name numbered 1
    bool foreignPart = false;
    bool earlierPart = false;
};

// For a saved input: what it made the worker do (run it with ZELK_FUZZ_EXPLAIN=1).
void Explain(const ScriptedInternet::Script& script, const std::string& url, const Planted& planted,
             const std::string& name, const std::string& chosen, const WorkerRun& run,
             const std::vector<std::string>& calls, const Folder& listing) {
    std::fprintf(stderr, "URL \"%s\", final URL \"%s\", read fails at end: %d\n", url.c_str(),
                 script.finalUrl.c_str(), script.readFailsAtEnd);
    std::fprintf(stderr,
                 "planted: file %d (origin \"%s\"), numbered %d, other's part %d, earlier "
                 "part %d\n",
                 planted.file, planted.fileOrigin.value_or("none").c_str(), planted.numbered,
                 planted.foreignPart, planted.earlierPart);
    for (const std::string& line : script.responseLines) {
        std::fprintf(stderr, "line \"%s\"\n", line.c_str());
    }
    for (const std::string& chunk : script.bodyChunks) {
        std::fprintf(stderr, "chunk of %zu bytes\n", chunk.size());
    }
    for (const std::string& call : calls) {
        std::fprintf(stderr, "call %s\n", call.c_str());
    }
    std::fprintf(stderr, "expected name \"%s\", taken as \"%s\"\n", name.c_str(), chosen.c_str());
    std::fprintf(stderr, "succeeded %d, length %lld, %zu reports, file \"%s\"\n", run.succeeded,
                 static_cast<long long>(run.contentLength), run.progress.size(),
                 run.localFileName.c_str());
    for (const auto& [path, entry] : listing) {
        std::fprintf(stderr, "left \"%s\" (%zu bytes, origin \"%s\", part mark %d)\n", path.c_str(),
                     entry.contents.size(), entry.origin.value_or("none").c_str(), entry.partMark);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Qt takes what it knows out of the arguments, so it gets none of libFuzzer's.
    static int argc = 1;
    static char name[] = "fuzz_worker";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    TheApplication = std::make_unique<vcl::TApplication>(argc, argv);
    TheApplication->Initialize();
    // libFuzzer ends with exit(): the application must go while Qt's own globals, which
    // it made after this object, are still there.
    std::atexit([] { TheApplication.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);

    ScriptedInternet::Script script;
    const int failing = input.ConsumeIntegralInRange(0, 15);
    script.openFails = failing == 0;
    script.connectFails = failing == 1;
    script.openRequestFails = failing == 2;
    script.sendFails = failing == 3;
    const bool stepFailed = failing <= 3;
    const auto flags = input.ConsumeIntegral<std::uint8_t>();
    script.readFailsAtEnd = flags & 1;
    const bool folderMissing = flags & 4;
    const bool keepsAttributes = FolderKeepsAttributes(FuzzTempDir().Path());
    Planted planted;
    planted.file = flags & 2;
    planted.numbered = (flags & 32) && !folderMissing;
    planted.foreignPart = (flags & 64) && !folderMissing;
    // Only a part that names its origin is this link's.
    planted.earlierPart = (flags & 128) && !folderMissing && keepsAttributes;

    // Each form of URL, and what its request asks for once SplitURL has cut it, the
    // object name after it: the URL that the scripted answer comes from by default.
    static constexpr std::pair<std::string_view, std::string_view> Forms[] = {
        {"http://host/", "http://host/"}, {"HTTP://Host:8080/dir/", "http://Host:8080/dir/"},
        {"host/", "http://host/"},        {"", "http:///"},
        {"x/http://y/", "http:////y/"},   {"http://h/dir\\", "http://h/dir/"},
    };
    const auto [prefix, asked] = Forms[input.ConsumeIntegralInRange<std::size_t>(0, 5)];
    const std::string objectName = ObjectName(input);
    const std::string url = std::string(prefix) + objectName;

    // The body, up to its first empty chunk: all that the worker can receive.
    std::string body;
    bool bodyEnded = false;
    const int chunkCount = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < chunkCount; ++i) {
        const auto chunkSize = input.ConsumeIntegralInRange<std::size_t>(0, 2100);
        std::string chunk(chunkSize, '\0');
        for (std::size_t k = 0; k < chunkSize; ++k) {
            chunk[k] = static_cast<char>(i * 37 + k * 11 + k / 251);
        }
        if (!bodyEnded) {
            bodyEnded = chunk.empty();
            body += chunk;
        }
        script.bodyChunks.push_back(std::move(chunk));
    }
    script.responseLines.clear();
    const int lineCount = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < lineCount; ++i) {
        script.responseLines.push_back(Line(input, body.size(), objectName));
    }
    script.finalUrl = FinalUrl(input, url);

    HttpResponseHeaders headers;
    for (const std::string& line : script.responseLines) {
        headers.AddLine(line);
    }
    const std::optional<std::int64_t> length = stepFailed ? std::nullopt : ReadableLength(headers);
    const bool reads = length.has_value();
    const bool endsCleanly = bodyEnded || !script.readFailsAtEnd;
    // In a folder that is not there the first byte, or the end of an empty body, fails.
    const bool writes = reads && !folderMissing;
    const bool expectSuccess =
        writes && endsCleanly &&
        (*length == UnknownLength || static_cast<std::int64_t>(body.size()) >= *length);

    // Each input starts from an empty scratch folder. The target is two folders down, so
    // that a name that climbs out of it lands where it is seen.
    const fs::path root = FuzzTempDir().Path();
    Empty(root);
    const std::string targetKey = std::string("in/") + (folderMissing ? "missing/" : "target/");
    const fs::path target = root / "in" / (folderMissing ? "missing" : "target");
    const std::string localPath = target.string() + "/";
    fs::create_directories(folderMissing ? target.parent_path() : target);

    // The name the answer gives: from its Content-Disposition and the URL it came from,
    // which by default is the one the request asked for.
    const std::string* disposition = headers.Find("Content-Disposition");
    const std::string finalUrl =
        script.finalUrl.empty() ? std::string(asked) + objectName : script.finalUrl;
    const std::string name = DownloadFileName(
        disposition ? std::optional<std::string_view>(*disposition) : std::nullopt, finalUrl);
    // A name the link gives replaces a file of that name; one the server chose, only the
    // earlier copy of this link.
    const bool mayReplace = name == DownloadFileName(std::nullopt, url);

    if (planted.file) {
        // Beside the missing folder, where no download may go.
        const fs::path path = (folderMissing ? target.parent_path() : target) / name;
        WriteFile(path, PreviousContents);
        const std::string origin = flags & 16 ? url : OtherUrl;
        if ((flags & 8) && SetAttribute(path, PartAttribute::OriginUrl, origin)) {
            planted.fileOrigin = origin;
        }
    }
    if (planted.numbered) {
        WriteFile(target / NumberedFileName(name, 1), NumberedContents);
    }
    std::string chosen = name;
    if (planted.file && !folderMissing && !mayReplace && planted.fileOrigin != url) {
        chosen = NumberedFileName(name, planted.numbered ? 2 : 1);
    }
    // Only a part that the name takes in full: a longer one is cut to fit.
    planted.foreignPart =
        planted.foreignPart && chosen.size() + std::strlen(PartFile::Suffix) <= NameMax;
    const std::string partSuffix = std::string(planted.foreignPart ? ".1" : "") + PartFile::Suffix;
    if (planted.foreignPart) {
        WriteFile(target / (chosen + PartFile::Suffix), ForeignPartContents);
    }
    if (planted.earlierPart) {
        // Of this link, with no version to go on with: the worker starts over.
        const fs::path path = target / EarlierPartName;
        WriteFile(path, EarlierPartContents);
        planted.earlierPart = SetAttribute(path, PartAttribute::Part, "1") &&
                              SetAttribute(path, PartAttribute::OriginUrl, url);
    }
    const Folder before = Listing(root);

    ScriptedInternet internet(script);
    const WorkerRun run = RunWorker(url, localPath);
    vcl::TThread::TerminateAllAndWait();  // the worker's thread is gone before the next input
    const std::vector<std::string> calls = internet.Calls();
    const Folder after = Listing(root);
    Empty(root);

    if (std::getenv("ZELK_FUZZ_EXPLAIN")) {
        Explain(script, url, planted, name, chosen, run, calls, after);
    }

    // The request goes to the server and object that the URL names.
    if (!stepFailed) {
        const std::string server = QuotedArgument(calls, "InternetConnectA(internet, \"");
        const std::string object =
            QuotedArgument(calls, "HttpOpenRequestA(connection, \"GET\", \"");
        FUZZ_CHECK("http://" + server + "/" + object == std::string(asked) + objectName);
    }

    std::size_t readCalls = 0;
    for (const std::string& call : calls) {
        readCalls += call.starts_with("InternetReadFile(");
    }
    // A read that brings bytes is reported; one more read ends the body. Where no part
    // can be made, the first read that brings a byte, or ends an empty body, is the last.
    FUZZ_CHECK(readCalls == (writes ? run.progress.size() + 1 : reads ? 1 : 0));
    FUZZ_CHECK(run.succeeded == expectSuccess);
    if (reads) {
        FUZZ_CHECK(run.contentLength == *length);
    }
    if (expectSuccess) {
        FUZZ_CHECK(run.localFileName == localPath + chosen);
    }

    FUZZ_CHECK(writes || run.progress.empty());
    std::int64_t previous = 0;
    for (const WorkerRun::Progress& report : run.progress) {
        FUZZ_CHECK(report.readed > previous && report.readed - previous <= MostPerReport);
        FUZZ_CHECK(report.totalSize == *length);
        FUZZ_CHECK(report.fileName == localPath + chosen);
        previous = report.readed;
    }
    FUZZ_CHECK(previous == (writes ? static_cast<std::int64_t>(body.size()) : 0));
    FUZZ_CHECK(run.progressOnUserInterfaceThread);
    FUZZ_CHECK(run.progressFromTheWorker);

    // The folder afterwards: what the fuzzer put there, as it was, but for a file that a
    // whole body may replace and an earlier part of this link that a new part replaced;
    // the saved file, marked with its origin only; else the part, marked as this link's,
    // with what arrived. Nothing anywhere else.
    Folder expected = before;
    const std::optional<std::string> mark =
        keepsAttributes ? std::optional(url) : std::optional<std::string>();
    if (expectSuccess) {
        expected[targetKey + chosen] = {body, mark, false};
    }
    const bool partMade = writes && (!body.empty() || expectSuccess);
    if (partMade && planted.earlierPart) {
        expected.erase(targetKey + EarlierPartName);
    }
    // A part that is not marked could not be told for this link's later: it goes.
    if (partMade && !expectSuccess && keepsAttributes) {
        std::string part = targetKey + chosen + partSuffix;
        if (chosen.size() + partSuffix.size() > NameMax) {
            // Cut to fit: whatever name it took beside the file.
            std::vector<std::string> extra;
            for (const auto& [path, entry] : after) {
                if (!expected.contains(path)) {
                    extra.push_back(path);
                }
            }
            FUZZ_CHECK(extra.size() == 1);
            part = extra.front();
            const std::string last = part.substr(std::min(part.size(), targetKey.size()));
            FUZZ_CHECK(part.starts_with(targetKey) && last.ends_with(PartFile::Suffix) &&
                       last.find('/') == std::string::npos && last.size() <= NameMax);
        }
        expected[part] = {body, mark, true};
    }
    FUZZ_CHECK(after == expected);

    // Each handle closed once, the last opened first; a handle that failed is null.
    const char* const request = failing <= 2 ? "null" : "request";
    const char* const connection = failing <= 1 ? "null" : "connection";
    const char* const internetHandle = failing == 0 ? "null" : "internet";
    std::size_t closes = 0;
    for (const std::string& call : calls) {
        closes += call.starts_with("InternetCloseHandle(");
    }
    FUZZ_CHECK(closes == 3);
    FUZZ_CHECK(calls.size() >= 3);
    FUZZ_CHECK(calls[calls.size() - 3] == "InternetCloseHandle(" + std::string(request) + ")");
    FUZZ_CHECK(calls[calls.size() - 2] == "InternetCloseHandle(" + std::string(connection) + ")");
    FUZZ_CHECK(calls[calls.size() - 1] ==
               "InternetCloseHandle(" + std::string(internetHandle) + ")");
    return 0;
}
