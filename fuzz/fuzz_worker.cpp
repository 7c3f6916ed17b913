// The download worker over the scripted Internet backend. The input says which step
// fails (open, connect, open request, send, or none), the URL's form and object name,
// the response lines (status lines, Content-Length headers with the body's length, a
// near miss, any number or any text, and raw lines), the body chunks' sizes (a chunk
// of 0 bytes ends the body), whether a read fails after the last chunk, whether a
// file of that name exists already, and whether the target folder is missing.
//
// What the worker promises: it reads a body only after every step worked, the status
// was 2xx and the Content-Length parsed; the file holds exactly what arrived once a
// byte arrived, or once an empty body ended well; before that, an existing file is
// left alone. It succeeds exactly when the whole announced body arrived, the transfer
// ended cleanly and the file could be made; it reports every chunk of at most 1025
// bytes in order, and closes each handle once, in reverse order.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTempDir.h"
#include "httpreader/ContentLength.h"
#include "httpreader/THttpReaderThread.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TThread.h"
#include "platform/wininet/HttpResponseHeaders.h"
#include "tests/support/ScriptedInternet.h"
#include "tests/support/WorkerRun.h"

namespace {

const std::string PreviousContents = "previous contents";

std::unique_ptr<vcl::TApplication> TheApplication;

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// What the response tells a worker that reads it as the Internet client answers:
// the length, when the status is 2xx and a Content-Length came that parses.
std::optional<std::int64_t> AnnouncedLength(const std::vector<std::string>& lines) {
    HttpResponseHeaders headers;
    for (const std::string& line : lines) {
        headers.AddLine(line);
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    DWORD index = 0;
    if (!headers.Query(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, &index) ||
        status < 200 || status > 299) {
        return std::nullopt;
    }
    char buffer[THttpReaderThread::HeaderBufferSize];
    DWORD length = sizeof buffer;
    index = 0;
    if (!headers.Query(HTTP_QUERY_CONTENT_LENGTH, buffer, &length, &index)) {
        return std::nullopt;
    }
    const std::string_view value(buffer, length);
    const std::optional<std::int64_t> parsed = ParseContentLength(value);
    FUZZ_CHECK(parsed == LengthByDefinition(value));
    return parsed;
}

std::string Line(FuzzedDataProvider& input, std::size_t bodySize) {
    std::string line;
    switch (input.ConsumeIntegralInRange(0, 5)) {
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

// For a saved input: what it made the worker do (run it with ZELK_FUZZ_EXPLAIN=1).
void Explain(const ScriptedInternet::Script& script, const std::string& url, bool fileExists,
             const WorkerRun& run, const std::optional<std::string>& file,
             const std::vector<std::string>& calls) {
    std::fprintf(stderr, "URL \"%s\", file existed: %d, read fails at end: %d\n", url.c_str(),
                 fileExists, script.readFailsAtEnd);
    for (const std::string& line : script.responseLines) {
        std::fprintf(stderr, "line \"%s\"\n", line.c_str());
    }
    for (const std::string& chunk : script.bodyChunks) {
        std::fprintf(stderr, "chunk of %zu bytes\n", chunk.size());
    }
    for (const std::string& call : calls) {
        std::fprintf(stderr, "call %s\n", call.c_str());
    }
    std::fprintf(stderr, "succeeded %d, length %lld, %zu reports, file %s (%zu bytes)\n",
                 run.succeeded, static_cast<long long>(run.contentLength), run.progress.size(),
                 file ? "present" : "absent", file ? file->size() : 0);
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
    const bool fileExists = flags & 2;
    const bool folderMissing = flags & 4;

    static const char* const Prefixes[] = {
        "http://host/", "HTTP://Host:8080/dir/", "host/", "", "x/http://y/", "http://h/dir\\",
    };
    const std::string prefix = Prefixes[input.ConsumeIntegralInRange<std::size_t>(0, 5)];
    const std::string name = ObjectName(input);

    // The body, up to its first empty chunk: all that the worker can receive.
    std::string body;
    std::vector<std::int64_t> expectedReports;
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
            for (std::size_t at = 0; at < chunk.size(); at += THttpReaderThread::ChunkSize) {
                const std::size_t piece =
                    std::min<std::size_t>(THttpReaderThread::ChunkSize, chunk.size() - at);
                expectedReports.push_back(static_cast<std::int64_t>(body.size() + piece));
                body.append(chunk, at, piece);
            }
        }
        script.bodyChunks.push_back(std::move(chunk));
    }
    script.responseLines.clear();
    const int lineCount = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < lineCount; ++i) {
        script.responseLines.push_back(Line(input, body.size()));
    }

    const std::optional<std::int64_t> length =
        stepFailed ? std::nullopt : AnnouncedLength(script.responseLines);
    const bool reads = length.has_value();
    const bool endsCleanly = bodyEnded || !script.readFailsAtEnd;
    // In a folder that is not there the first byte, or the end of an empty body, fails.
    const bool writes = reads && !folderMissing;
    const bool expectSuccess = writes && endsCleanly && body.size() >= std::size_t(*length);

    const std::filesystem::path path = FuzzTempDir() / name;
    const std::string folder = FuzzTempDir().Path().string() + "/";
    const std::string localPath = folderMissing ? folder + "missing/" : folder;
    if (fileExists) {
        std::ofstream(path, std::ios::binary) << PreviousContents;
    }

    ScriptedInternet internet(script);
    const WorkerRun run = RunWorker(prefix + name, localPath);
    vcl::TThread::TerminateAllAndWait();  // the worker's thread is gone before the next input
    const std::vector<std::string> calls = internet.Calls();
    const std::optional<std::string> file = ReadFile(path);
    std::filesystem::path partPath = path;
    partPath += THttpReaderThread::PartSuffix;
    const std::optional<std::string> part = ReadFile(partPath);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(partPath, ignored);

    if (std::getenv("ZELK_FUZZ_EXPLAIN")) {
        Explain(script, prefix + name, fileExists, run, file, calls);
    }

    std::size_t readCalls = 0;
    for (const std::string& call : calls) {
        readCalls += call.starts_with("InternetReadFile(");
    }
    FUZZ_CHECK(readCalls == (writes ? expectedReports.size() + 1 : reads ? 1 : 0));
    FUZZ_CHECK(run.succeeded == expectSuccess);
    FUZZ_CHECK(run.contentLength == length.value_or(0));
    FUZZ_CHECK(run.localFileName == (reads ? localPath + name : ""));
    // Only a whole body replaces the file; until then a file of that name stays as it
    // was, and the part holds what arrived from the first byte on.
    if (expectSuccess) {
        FUZZ_CHECK(file == body);
        FUZZ_CHECK(!part.has_value());
    } else {
        FUZZ_CHECK(file == (fileExists ? std::optional(PreviousContents) : std::nullopt));
        FUZZ_CHECK(part == (writes && !body.empty() ? std::optional(body) : std::nullopt));
    }

    FUZZ_CHECK(run.progress.size() == (writes ? expectedReports.size() : 0));
    for (std::size_t i = 0; i < run.progress.size(); ++i) {
        FUZZ_CHECK(run.progress[i].readed == expectedReports[i]);
        FUZZ_CHECK(run.progress[i].totalSize == *length);
        FUZZ_CHECK(run.progress[i].fileName == folder + name);
    }
    FUZZ_CHECK(run.progressOnUserInterfaceThread);
    FUZZ_CHECK(run.progressFromTheWorker);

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
