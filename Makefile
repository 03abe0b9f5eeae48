# The two commands a newcomer needs:
#   make run    installs what is missing, builds (optimised) and runs the example job
#   make test   installs what is missing, builds with sanitizers and runs every test
# and, separately:
#   make bench  builds (optimised) and runs the benchmarks

JOBS ?= $(shell nproc)
RELEASE_DIR ?= build/release
TEST_DIR ?= build/tests
BENCH_DIR ?= build/bench
CMAKE_COMMON = -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: deps run test bench build-release build-tests build-bench clean format

deps:
	@bash scripts/install-deps.sh

build-release: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	    -DVE_BUILD_TESTS=OFF -DVE_BUILD_EXAMPLES=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build-release
	@bash examples/run-example.sh $(RELEASE_DIR)

# Line tables only (-g1): sanitizer reports keep file and line, and the build is a
# third faster than with full debug information.
build-tests: deps
	@cmake -S . -B $(TEST_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
	    -DVE_SANITIZE=ON -DVE_WERROR=ON -DVE_BUILD_TESTS=ON -DVE_BUILD_EXAMPLES=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

test: build-tests
	@bash scripts/run-tests.sh $(TEST_DIR) $(JOBS)

build-bench: deps
	@cmake -S . -B $(BENCH_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	    -DVE_BUILD_TESTS=OFF -DVE_BUILD_EXAMPLES=OFF -DVE_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)

bench: build-bench
	@bash scripts/run-benchmarks.sh $(BENCH_DIR)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build
