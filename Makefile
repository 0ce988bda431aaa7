# Convenience wrapper around CMake. `make sample` builds the library and the
# tools, not the tests, and converts the bundled sample document, with g++,
# cmake and make alone; `make check` first installs what the tests need
# (scripts/dependencies.sh: as root on Debian, otherwise it stops with the
# command to run), then builds and runs every test, once plainly, once under
# AddressSanitizer and UBSan, once as a 32-bit Linux build and once as the
# Win32 DLL under Wine.
BUILD ?= build
ASAN_BUILD ?= build-asan
I686_BUILD ?= build-i686
WIN32_BUILD ?= build-win32
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The benchmarks run on the system's Python, as the tests do.
PYTHON ?= /usr/bin/python3
CMAKE_FLAGS ?=
# clang's undefined-behaviour checks also catch calls through pointers of the
# wrong function type; use it for the sanitizer build where it is installed.
ASAN_CXX ?= $(shell command -v clang++ 2>/dev/null || echo c++)
ASAN_CC ?= $(shell command -v clang 2>/dev/null || echo cc)

# The 32-bit builds are lean: library, tools and tests, no benchmarks, fuzz
# targets or sanitizers, optimised without debug information (half the build
# time of RelWithDebInfo).
LEAN_FLAGS = -DCMAKE_BUILD_TYPE=MinSizeRel -DSWFILTER_BUILD_BENCH=OFF -DSWFILTER_BUILD_FUZZ=OFF \
	-DSWFILTER_SANITIZE=OFF
GTEST_SOURCES = /usr/src/googletest/CMakeLists.txt
MINGW_CXX = i686-w64-mingw32-g++-posix

.PHONY: all sample check dependencies test test-asan test-i686 test-win32 bench bench-floor bench-compare bench-server bench-pdf fuzz install clean

all:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The filter and the two tools alone, not the tests, examples or the Python
# module: what converting the sample needs.
sample:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target swfilter swconv swcompose
	$(BUILD)/bin/swcompose examples/sample.swsrc -o $(BUILD)/sample.sw
	$(BUILD)/bin/swconv $(BUILD)/sample.sw

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSWFILTER_SANITIZE=ON \
		-DCMAKE_CXX_COMPILER=$(ASAN_CXX) -DCMAKE_C_COMPILER=$(ASAN_CC) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt:print_suppressions=0 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-i686:
	@if ! printf 'int main() {}\n' | g++ -m32 -x c++ - -o /dev/null >/dev/null 2>&1; then \
	  echo "test-i686: SKIPPED: g++ cannot build 32-bit programs (Debian: apt-get install g++-multilib)"; \
	elif [ ! -f $(GTEST_SOURCES) ]; then \
	  echo "test-i686: SKIPPED: no GoogleTest sources in /usr/src/googletest (Debian: apt-get install googletest)"; \
	else \
	  cmake -S . -B $(I686_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-linux.cmake $(LEAN_FLAGS) && \
	  cmake --build $(I686_BUILD) -j $(JOBS) && \
	  ctest --test-dir $(I686_BUILD) --output-on-failure -j $(JOBS); \
	fi

# The Win32 traces are compared with those of the native build.
test-win32: all
	@if ! command -v $(MINGW_CXX) >/dev/null 2>&1; then \
	  echo "test-win32: SKIPPED: no $(MINGW_CXX) (Debian: apt-get install g++-mingw-w64-i686)"; \
	elif [ ! -f $(GTEST_SOURCES) ]; then \
	  echo "test-win32: SKIPPED: no GoogleTest sources in /usr/src/googletest (Debian: apt-get install googletest)"; \
	else \
	  command -v wine >/dev/null 2>&1 || echo "test-win32: no wine: only the DLL's export and import tables are checked" \
	    "(Debian: dpkg --add-architecture i386; apt-get update; apt-get install wine wine32)"; \
	  cmake -S . -B $(WIN32_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake $(LEAN_FLAGS) \
	    -DSWFILTER_NATIVE_BIN_DIR=$(abspath $(BUILD))/bin && \
	  cmake --build $(WIN32_BUILD) -j $(JOBS) && \
	  ctest --test-dir $(WIN32_BUILD) --output-on-failure -j $(JOBS); \
	fi

dependencies:
	@bash scripts/dependencies.sh install

# The dependencies first: a build configured again after GoogleTest came
# finds it and gets its tests.
check: dependencies
	$(MAKE) test test-asan test-i686 test-win32

bench:
	cmake -S . -B $(BUILD) -DSWFILTER_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target swfilter_bench
	$(BUILD)/bin/swfilter_bench

# Whole conversions of large documents side by side: the floor, the filter,
# every output, strings, peak memory and the batch speed-up
# (docs/performance.md). A Release build of its own; the documents are made
# once in it.
BENCH_BUILD ?= build-bench
BENCH_RUNS ?= 5
bench-compare:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSWFILTER_BUILD_BENCH=ON -DSWFILTER_BUILD_TESTS=OFF \
		$(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(PYTHON) bench/compare.py $(BENCH_BUILD) --runs $(BENCH_RUNS) --markdown $(BENCH_BUILD)/bench-compare.md

# The conversion server against swconv -j N over the examples and a
# generated corpus (bench/server_compare.py): both rates and their ratio, in
# the Release build of bench-compare.
bench-server:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSWFILTER_BUILD_BENCH=ON -DSWFILTER_BUILD_TESTS=OFF \
		$(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target swserve swconv swcompose swfilter example_documents
	$(PYTHON) bench/server_compare.py $(BENCH_BUILD)

# The pdf output against LibreOffice's PDF of our odt over the examples
# (bench/pdf_compare.py): the times, their ratio and the page counts, in
# the Release build of bench-compare.
bench-pdf:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSWFILTER_BUILD_BENCH=ON -DSWFILTER_BUILD_TESTS=OFF \
		$(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target swconv swcompose swfilter example_documents
	$(PYTHON) bench/pdf_compare.py $(BENCH_BUILD)

# The read loop against its floor (bench/filter-floor): prints both times and
# their ratio for a prose and a dense document, in the Release build of
# bench-compare.
bench-floor:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSWFILTER_BUILD_BENCH=ON -DSWFILTER_BUILD_TESTS=OFF \
		$(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target swfilter_floor swfilter_empty_routines swfilter_bench_document swfilter
	bench/filter-floor $(BENCH_BUILD)

# The four fuzz targets, each run FUZZ_SECONDS on a corpus in the fuzz build
# (the host-side target reads its input differently, so it has its own, and
# so does identification, whose first byte is the size of its reads). The
# instrumented libraries link only into them, so only they are built there.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# An input that runs longer than this counts as a hang: every call must return.
FUZZ_TIMEOUT ?= 30
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DSWFILTER_BUILD_FUZZ=ON -DSWFILTER_BUILD_TESTS=OFF \
		-DCMAKE_CXX_COMPILER=$(ASAN_CXX) -DCMAKE_C_COMPILER=$(ASAN_CC) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target swfilter_fuzzer swfilter_outputs_fuzzer swfilter_host_fuzzer \
		swfilter_identify_fuzzer
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/corpus-host $(FUZZ_BUILD)/corpus-identify
	$(FUZZ_BUILD)/bin/swfilter_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/bin/swfilter_outputs_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/bin/swfilter_host_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) $(FUZZ_BUILD)/corpus-host
	$(FUZZ_BUILD)/bin/swfilter_identify_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) \
		$(FUZZ_BUILD)/corpus-identify

install: all
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(I686_BUILD) $(WIN32_BUILD) $(BENCH_BUILD)
