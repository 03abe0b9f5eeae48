# The two commands a newcomer needs:
#   make run    installs what is missing, builds (optimised) and runs the example job
#   make test   installs what is missing, builds with sanitizers and runs every test (the
#               threaded ones once more under ThreadSanitizer, the test programs once more
#               optimised without sanitizers, and each benchmark once briefly), and fails on
#               C++ files that `make format` would change
# and, separately:
#   make test-cases  as make test, but every case of the test programs alone in a process
#               of its own (make test runs each program whole, its cases shuffled)
#   make bench  builds (optimised) and runs the benchmarks
#   make build-tests-release  links the tests, examples and benchmarks optimised, without
#               running them
#   make fuzz   builds the fuzz targets with clang and libFuzzer and runs each for
#               FUZZ_SECONDS (see scripts/run-fuzz.sh for the other settings)

JOBS ?= $(shell nproc)
RELEASE_DIR ?= build/release
TEST_DIR ?= build/tests
OPT_TEST_DIR ?= build/tests-release
PROOF_TEST_DIR ?= build/tests-proofreading
TSAN_TEST_DIR ?= build/tests-tsan
BENCH_DIR ?= build/bench
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 180
CMAKE_COMMON = -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: deps run test test-cases bench fuzz fuzz-merge build-release build-tests build-tests-proofreading build-tests-tsan build-tests-release build-bench build-fuzz clean format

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

# Skeleton proof-reading is a build option, off in the standard build: the skeleton manager's
# and the proofread tool's tests also run in a build with it on, so that both forms are tested
# (the other modules compile as in the standard build, so their objects come from the cache).
build-tests-proofreading: deps
	@cmake -S . -B $(PROOF_TEST_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
	    -DVE_SANITIZE=ON -DVE_WERROR=ON -DVE_BUILD_TESTS=ON -DVE_BUILD_EXAMPLES=OFF \
	    -DVE_SKELETON_PROOFREADING=ON >/dev/null
	@cmake --build $(PROOF_TEST_DIR) -j $(JOBS) --target ve_swcmanager_tests ve_proofreadtool_tests ve_data

PROOF_TESTS = ^(ve_swcmanager_tests|ve_proofreadtool_tests)$$

# The programs whose cases hand work between the task pool and the main thread, once more
# under ThreadSanitizer (which excludes the other sanitizers): only they and what they link
# are built in this folder, not the whole engine.
TSAN_TARGETS = ve_presentations_tests ve_meshcorrectortool_tests
TSAN_TESTS = ^(ve_presentations_tests|ve_meshcorrectortool_tests)$$

build-tests-tsan: deps
	@cmake -S . -B $(TSAN_TEST_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
	    -DVE_TSAN=ON -DVE_WERROR=ON -DVE_BUILD_TESTS=ON -DVE_BUILD_EXAMPLES=OFF >/dev/null
	@cmake --build $(TSAN_TEST_DIR) -j $(JOBS) --target $(TSAN_TARGETS)

# The test programs once more, optimised and without sanitizers: a fault that only shows
# where the optimiser and the uninstrumented libraries meet (a library's vector code
# writing past a buffer) fails there. The host tests and the corpora ran in the first run.
OPT_TESTS = ^ve_[a-z0-9_]+_tests$$

test: build-tests build-tests-proofreading build-tests-tsan build-tests-release
	@status=0; bash scripts/check-format.sh || status=$$?; \
	    bash scripts/run-tests.sh $(TEST_DIR) $(JOBS) || status=$$?; \
	    bash scripts/run-tests.sh $(PROOF_TEST_DIR) $(JOBS) '$(PROOF_TESTS)' || status=$$?; \
	    bash scripts/run-tests.sh $(TSAN_TEST_DIR) $(JOBS) '$(TSAN_TESTS)' || status=$$?; \
	    bash scripts/run-tests.sh $(OPT_TEST_DIR) $(JOBS) '$(OPT_TESTS)' || status=$$?; \
	    bash scripts/run-benchmarks.sh $(OPT_TEST_DIR) --brief || status=$$?; \
	    exit $$status

test-cases: build-tests
	@VE_TEST_CASES=1 bash scripts/run-tests.sh $(TEST_DIR) $(JOBS)

# The test programs and examples once more, optimised: the optimiser inlines and
# devirtualises calls that the sanitized build leaves in tables, so a program that lacks a
# module it calls links there and fails here; `make test` then runs the programs. The
# benchmark programs are built here too, over the same library, and `make test` runs each
# once briefly, so that a benchmark that no longer builds or ends cleanly fails the tests.
# Warnings are errors here too: the optimiser's flow analysis warns of what the sanitized
# build never sees.
build-tests-release: deps
	@cmake -S . -B $(OPT_TEST_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	    -DVE_WERROR=ON -DVE_BUILD_TESTS=ON -DVE_BUILD_EXAMPLES=ON -DVE_BUILD_BENCH=ON >/dev/null
	@cmake --build $(OPT_TEST_DIR) -j $(JOBS)

build-bench: deps
	@cmake -S . -B $(BENCH_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	    -DVE_BUILD_TESTS=OFF -DVE_BUILD_EXAMPLES=OFF -DVE_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)

bench: build-bench
	@bash scripts/run-benchmarks.sh $(BENCH_DIR)

# Coverage instrumentation on every module, AddressSanitizer and UBSan as in the tests.
build-fuzz:
	@bash scripts/install-deps.sh --fuzz
	@CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
	    -DVE_FUZZ=ON -DVE_BUILD_TESTS=OFF -DVE_BUILD_EXAMPLES=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target ve_fuzz

fuzz: build-fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz.sh $(FUZZ_DIR)

# Minimises every corpus of fuzz/corpus with what the runs found.
fuzz-merge: build-fuzz
	@FUZZ_MERGE=1 bash scripts/run-fuzz.sh $(FUZZ_DIR)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build
