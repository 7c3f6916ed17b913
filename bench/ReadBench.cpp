// A headless download through THttpReader::Read with a progress handler, the way the
// window drives it. Prints the bytes and reports seen; fails unless the transfer
// succeeded.
#include <cstdint>
#include <cstdio>
#include <string>

#include "httpreader/THttpReader.h"
#include "platform/vcl/TApplication.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read_bench URL FOLDER\n");
        return 2;
    }
    vcl::TApplication application(argc, argv);
    application.Initialize();

    THttpReader reader(&application);
    reader.URL = argv[1];
    reader.SetLocalPath(argv[2]);
    std::int64_t reports = 0;
    std::int64_t readed = 0;
    reader.OnProgress = TReadProgress(
        nullptr, [&](vcl::TObject*, std::int64_t, std::int64_t now, const std::string&) {
            ++reports;
            readed = now;
        });

    const bool succeeded = reader.Read();
    std::printf("%s: %lld bytes, %lld progress reports\n", succeeded ? "succeeded" : "failed",
                static_cast<long long>(readed),
                static_cast<long long>(reports));
    return succeeded ? 0 : 1;
}
