# The two commands of the quick start: `make run` and `make test`.
BUILD         ?= build
ASAN_BUILD    ?= build-asan
BENCH_BUILD   ?= build-bench
PACKAGE_BUILD ?= build-package
FUZZ_BUILD    ?= build-fuzz
PREFIX        ?= /usr/local
JOBS          ?= $(shell nproc)
CMAKE_FLAGS   ?=

# Packages the build and the tests need, installed when missing: screen and
# strace for the end-to-end tests, clang and its runtime for the fuzzers,
# dpkg-dev for the package's library dependencies, man-db to check the
# manual page.
PACKAGES = cmake g++ make libgtest-dev libbenchmark-dev tmux faketime screen strace \
	clang libclang-rt-14-dev dpkg-dev man-db
# The benchmark also times remind on an equivalent file of reminders.
BENCH_PACKAGES = remind

# Installs those of the packages in $(1) that are missing.
install_missing = missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q ' installed$$' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

.PHONY: all build run test deps bench-deps asan e2e fuzz install package bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

# Only the program: the console is ready as soon as it links.
run: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target pelmo
	scripts/pelmo-console $(BUILD)

deps:
	@$(call install_missing,$(PACKAGES))

bench-deps: deps
	@$(call install_missing,$(BENCH_PACKAGES))

test: deps
	$(MAKE) build CMAKE_FLAGS="-DPELMO_WERROR=ON"
	ctest --test-dir $(BUILD) -L unit --output-on-failure
	$(MAKE) asan
	ctest --test-dir $(BUILD) -L e2e --output-on-failure
	tests/install/install_test.sh $(BUILD)
	fuzz/run.sh 5 $(FUZZ_BUILD)

asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPELMO_SANITIZE=ON -DPELMO_WERROR=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure

e2e: build
	ctest --test-dir $(BUILD) -L e2e --output-on-failure

# Each fuzz target for a minute on a copy of its seed corpus.
fuzz: deps
	fuzz/run.sh 60 $(FUZZ_BUILD)

# bin/pelmo, bin/pelmo-console and share/man/man1/pelmo.1 under $(PREFIX).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, pelmo_VERSION_ARCH.deb in $(PACKAGE_BUILD).
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DPELMO_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j$(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

# Its own build directory: the benchmarks want a Release build.
bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPELMO_BENCH=ON -DPELMO_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target pelmo_bench
	$(BENCH_BUILD)/bench/pelmo_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD)
