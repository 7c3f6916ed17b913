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
    std::int32_t readed = 0;
    reader.OnProgress = TReadProgress(
        nullptr, [&](vcl::TObject*, std::int32_t, std::int32_t now, const std::string&) {
            ++reports;
            readed = now;
        });

    const bool succeeded = reader.Read();
    std::printf("%s: %d bytes, %lld progress reports\n", succeeded ? "succeeded" : "failed", readed,
                static_cast<long long>(reports));
    return succeeded ? 0 : 1;
}
