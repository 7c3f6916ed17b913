# The two everyday commands, `make run` and `make test`, and the benchmarks.
# Each one installs what is missing and builds first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan test-tsan fuzz fuzz-smoke bench format clean \
  deps-windows windows test-windows

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/app/zelk-downloader

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) || \
	  { $(CURDIR)/scripts/show-failures .; exit 8; }

# The whole suite again, built by clang with AddressSanitizer, UndefinedBehaviorSanitizer
# and leak checking. The same folder builds the fuzz targets.
ASAN_DIR ?= build-asan
$(ASAN_DIR)/CMakeCache.txt: | deps
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZELK_SANITIZE=address,undefined -DZELK_FUZZ=ON >/dev/null

test-asan: deps $(ASAN_DIR)/CMakeCache.txt
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) || \
	  { $(CURDIR)/scripts/show-failures .; exit 8; }

# The threading tests under ThreadSanitizer: the thread and message queue, the worker,
# the reader and libcurl's transfers, all over the scripted backend or server. The
# real program is not built here, so the x11 tests whose names match stay out.
TSAN_DIR ?= build-tsan
TSAN_TARGETS = vcl_tests wininet_tests httpreader_tests
TSAN_TESTS = 'MessageQueue|TThread|CurlBackend|InternetClient|THttpReaderThread|THttpReader|Download|Hostile|Stress|SavedName|Resume|Healing|Connections'
test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TARGETS)
	@cd $(TSAN_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS) -R $(TSAN_TESTS) \
	  -E '^x11\.' || { $(CURDIR)/scripts/show-failures .; exit 8; }

# The Windows build, cross compiled with mingw-w64 into build-windows/, and its tests
# under Wine in a prefix of its own (build-windows/wineprefix, made once, offline).
WINDOWS_DIR ?= build-windows
deps-windows:
	@scripts/install-deps-windows

$(WINDOWS_DIR)/CMakeCache.txt: | deps-windows
	@cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

windows: deps-windows $(WINDOWS_DIR)/CMakeCache.txt
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)

test-windows: windows
	@cmake --build $(WINDOWS_DIR) -j $(JOBS) --target windows_tests
	@scripts/wine-run --prefix $(abspath $(WINDOWS_DIR))/wineprefix --init
	@cd $(WINDOWS_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS) || \
	  { $(CURDIR)/scripts/show-failures .; exit 8; }

# Each fuzz target for FUZZ_SECONDS, from the seed corpus in fuzz/corpus.
FUZZ_SECONDS ?= 300
fuzz: deps $(ASAN_DIR)/CMakeCache.txt
	@cmake --build $(ASAN_DIR) -j $(JOBS) --target zelk_fuzzers
	@fuzz/run-fuzzers --build-dir $(ASAN_DIR) --seconds $(FUZZ_SECONDS)

fuzz-smoke:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=20

bench: build windows
	@cmake --build $(WINDOWS_DIR) -j $(JOBS) --target window_bench
	@python3 bench/run-bench --build-dir $(BUILD_DIR) --windows-build-dir $(WINDOWS_DIR)

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(WINDOWS_DIR)
