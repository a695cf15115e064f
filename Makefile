# The commands of the README. Each installs the packages that it lacks, and builds under build/. They
# print what their steps say, and not the steps themselves.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20
SEEDS ?= 1,10000

need := scripts/need-packages g++ cmake ninja-build
build = scripts/build $(1) $(JOBS)
sources = $(shell find $(1) -name '*.h' -o -name '*.cpp' -o -name Isis)
library := framework platform model attrlog generic registration
formatted = $(call sources,$(library) examples tests benchmarks fuzz)
tidied = $(shell find $(library) examples -name '*.cpp')

.PHONY: demo demo-mixed test threads simulate bench fuzz lint clean
.NOTPARALLEL:

demo:
	@$(need)
	@$(call build,release)
	@build/release/examples/demo

# The demo between a 64-bit and a 32-bit process, each way round.
demo-mixed:
	@$(need) g++-multilib qemu-user googletest
	@$(call build,release)
	@$(call build,i386) --target demo
	@build/release/examples/demo scripts/run-program build/i386/examples/demo
	@scripts/run-program build/i386/examples/demo build/release/examples/demo

test:
	@$(need) g++-multilib qemu-user googletest libgtest-dev libgmock-dev
	@{ $(call build,native) && scripts/run-tests native $(JOBS); } || \
	  { echo "make test: the native run failed, so the 32-bit run was left out" >&2; exit 1; }
	@$(call build,i386)
	@scripts/run-tests i386 $(JOBS)

# The tests that run two threads at once, under ThreadSanitizer.
threads:
	@$(need) libgtest-dev libgmock-dev
	@$(call build,tsan) --target thread-tests
	@build/tsan/tests/thread-tests

# The replication simulation alone, for SEEDS=first,count, on one core.
simulate:
	@$(need) libgtest-dev libgmock-dev
	@$(call build,native) --target isis-tests
	@scripts/simulate build/native/tests/isis-tests $(SEEDS)

bench:
	@$(need) libbenchmark-dev
	@$(call build,bench)
	@scripts/run-bench build/bench/benchmarks/isis-bench $(BENCH_FLAGS)

# What a run discovers stays under build/, and so does each fuzzer's output: a run prints its final
# stats, or all of it on a failure. An input that found a fault belongs in fuzz/corpus/.
# A find shows its stack, in names that the symbolizer of the clang that built the fuzzers gives.
fuzz:
	@$(need) clang libclang-rt-dev llvm
	@$(call build,fuzz)
	@set -e; \
	symbolizer="$$(dirname "$$(readlink -f "$$(command -v clang++)")")/llvm-symbolizer"; \
	export ASAN_SYMBOLIZER_PATH="$$symbolizer" UBSAN_OPTIONS="print_stacktrace=1:$${UBSAN_OPTIONS-}"; \
	for target in log text; do \
	  mkdir -p build/fuzz/corpus/$$target; \
	  echo "fuzz-$$target for $(FUZZ_SECONDS) s, its output in build/fuzz/$$target.out:"; \
	  build/fuzz/fuzz/fuzz-$$target -max_total_time=$(FUZZ_SECONDS) -timeout=20 -malloc_limit_mb=64 \
	    -verbosity=0 -print_funcs=0 -print_final_stats=1 -artifact_prefix=build/fuzz/ \
	    $(FUZZ_FLAGS) build/fuzz/corpus/$$target fuzz/corpus/$$target >build/fuzz/$$target.out 2>&1 || \
	    { cat build/fuzz/$$target.out; exit 1; }; \
	  grep '^stat::' build/fuzz/$$target.out; \
	done

# clang-tidy takes the compile commands of the release build, which it configures.
lint:
	@$(need) clang-format clang-tidy
	@clang-format --dry-run --Werror $(formatted)
	@cmake --preset release --log-level=WARNING >/dev/null
	@scripts/tidy $(JOBS) build/release $(tidied)
	@echo "lint passed: $(words $(formatted)) files as .clang-format has them, $(words $(tidied)) sources clean under clang-tidy"

clean:
	rm -rf build
