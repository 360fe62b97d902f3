# make run      installs what the build needs, builds qelvcheck (Release) in build/run and prints this
#               machine's report; ARGS="..." passes options.
# make install  the same build, installed under PREFIX (default /usr/local), staged under DESTDIR.
# make test     installs what is missing, builds native, i386, sanitizer, fuzz and win32 trees, runs every test.
# make win32    QELVCPU.DLL for 32-bit Windows (mingw-w64) and its tests under Wine, compared with the i386 tree.
# make bench    builds as make run does, then times qelvcheck beside lscpu, cpuid_tool and dmidecode
#               (bench/compare.sh; installs hyperfine, GNU time and cpuidtool as root); not part of make test.
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 15
PREFIX ?= /usr/local
DESTDIR ?=
CMAKE_COMMON = -DCMAKE_BUILD_TYPE=Release
# make run's tree: qelvcheck and the module only, apart from the test trees.
RUN_TREE = build/run

.PHONY: run install test deps native i386 sanitize fuzz win32 clean bench

run:
	@bash cmake/build.sh $(RUN_TREE) $(JOBS)
	@./$(RUN_TREE)/qelvcheck $(ARGS)

install:
	@bash cmake/build.sh $(RUN_TREE) $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(RUN_TREE) --prefix "$(PREFIX)"

bench:
	@bash cmake/build.sh $(RUN_TREE) $(JOBS)
	@bash bench/compare.sh $(RUN_TREE)

test: deps native i386 sanitize fuzz win32

deps:
	@bash cmake/deps.sh test

native:
	cmake -S . -B build/native $(CMAKE_COMMON)
	cmake --build build/native -j$(JOBS)
	cd build/native && ctest --output-on-failure -j$(JOBS) --timeout 600

i386:
	cmake -S . -B build/i386 $(CMAKE_COMMON) -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DQELV_BENCH=OFF
	cmake --build build/i386 -j$(JOBS)
	cd build/i386 && ctest --output-on-failure -j$(JOBS) --timeout 600

# AddressSanitizer (with leak checking) and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELV_SANITIZE=ON -DQELV_BENCH=OFF
	cmake --build build/sanitize -j$(JOBS)
	cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS) --timeout 900

# Each libFuzzer target for a short run from its seed corpus in tests/data.
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELV_FUZZ=ON -DQELV_BENCH=OFF
	cmake --build build/fuzz -j$(JOBS) --target fuzzers
	@bash tests/fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# The Windows tests compare with the i386 module and C host, built here
# when the i386 stage has not run.
win32:
	cmake -S . -B build/i386 $(CMAKE_COMMON) -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DQELV_BENCH=OFF
	cmake --build build/i386 -j$(JOBS) --target qelvcpu chost qelvcheck
	cmake -S . -B build/win32 $(CMAKE_COMMON) -DCMAKE_TOOLCHAIN_FILE=cmake/win32.cmake -DQELV_BENCH=OFF
	cmake --build build/win32 -j$(JOBS)
	cd build/win32 && ctest --output-on-failure -j$(JOBS) --timeout 900

clean:
	rm -rf build
