# Convenience wrapper around CMake. `make sample` builds and converts the
# bundled sample document; `make check` builds and runs every test, once
# plainly and once under AddressSanitizer and UBSan.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# clang's undefined-behaviour checks also catch calls through pointers of the
# wrong function type; use it for the sanitizer build where it is installed.
ASAN_CXX ?= $(shell command -v clang++ 2>/dev/null || echo c++)
ASAN_CC ?= $(shell command -v clang 2>/dev/null || echo cc)

.PHONY: all sample check test test-asan bench fuzz install clean

all:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

sample: all
	$(BUILD)/bin/swcompose examples/sample.swsrc -o $(BUILD)/sample.sw
	$(BUILD)/bin/swconv $(BUILD)/sample.sw

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSWFILTER_SANITIZE=ON \
		-DCMAKE_CXX_COMPILER=$(ASAN_CXX) -DCMAKE_C_COMPILER=$(ASAN_CC) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

check: test test-asan

bench:
	cmake -S . -B $(BUILD) -DSWFILTER_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target swfilter_bench
	$(BUILD)/bin/swfilter_bench

install: all
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
