# The two commands of the quick start: `make run` and `make test`.
BUILD         ?= build
ASAN_BUILD    ?= build-asan
BENCH_BUILD   ?= build-bench
RELEASE_BUILD ?= build-release
FUZZ_BUILD    ?= build-fuzz
PREFIX        ?= /usr/local
PREFIX_DIR     = $(abspath $(PREFIX))
STAGE          = $(abspath $(RELEASE_BUILD))/stage
JOBS          ?= $(shell nproc)
# Tests that ctest runs side by side.
TEST_JOBS     ?= $(JOBS)
CMAKE_FLAGS   ?=

# Debian packages, installed when missing (see scripts/need-packages), each
# with the command that shows it is there on a system without dpkg.
# Building: a compiler, cmake and make; running adds tmux for the console.
BUILD_PACKAGES = cmake:cmake g++:c++ make:make
RUN_PACKAGES = $(BUILD_PACKAGES) tmux:tmux
# The tests add GoogleTest, faketime, screen and strace for the end-to-end
# tests, clang and its runtime for the fuzzers, dpkg-dev for the package,
# man-db to check the manual pages, lintian to check the package and
# bash-completion to check that it finds the completion.
TEST_PACKAGES = $(RUN_PACKAGES) libgtest-dev faketime:faketime screen:screen strace:strace \
	clang:clang++ libclang-rt-14-dev dpkg-dev:dpkg-deb man-db:man lintian:lintian bash-completion
# The benchmark also times remind on an equivalent file of reminders.
BENCH_PACKAGES = $(RUN_PACKAGES) libbenchmark-dev remind:remind

# What is installed or packaged: Release, stripped, without the tests, and
# with the distribution's hardening flags where dpkg-buildflags gives them
# (fortify, stack protector, relro and bindnow; PIE is the compiler's own).
buildflags = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1) 2>/dev/null)
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DPELMO_TESTS=OFF \
	-DCMAKE_CXX_FLAGS="$(call buildflags,CPPFLAGS) $(call buildflags,CXXFLAGS)" \
	-DCMAKE_EXE_LINKER_FLAGS="$(call buildflags,LDFLAGS)"

.PHONY: all build run test deps test-deps bench-deps asan asan-build e2e fuzz fuzz-build release \
	install uninstall package bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMO_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

# Only the program: the console is ready as soon as it links.
run: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMO_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target pelmo
	scripts/pelmo-console $(BUILD)

deps:
	@scripts/need-packages $(RUN_PACKAGES)

test-deps:
	@scripts/need-packages $(TEST_PACKAGES)

bench-deps:
	@scripts/need-packages $(BENCH_PACKAGES)

# `make test`: first the builds it needs, side by side; then the tests, one
# step after another. Every build and every step is timed, and the times are
# printed at the end (also when a step fails). A build is one more name in
# TEST_BUILDS (a target of this Makefile); a step is one more $(call step,...)
# line in the recipe.
TEST_BUILDS = build asan-build release fuzz-build
STEP_TIMES  = $(BUILD)/step-times.txt
step = @scripts/timed-step $(STEP_TIMES) "$(1)" $(2)

test: test-deps
	@scripts/timed-step $(STEP_TIMES) start
	@$(MAKE) --no-print-directory -j$(words $(TEST_BUILDS)) $(addprefix timed-build-,$(TEST_BUILDS))
	$(call step,unit tests,ctest --test-dir $(BUILD) -L unit -j$(TEST_JOBS) --output-on-failure)
	$(call step,unit tests under asan,ctest --test-dir $(ASAN_BUILD) -L unit -j$(TEST_JOBS) --output-on-failure)
	$(call step,end-to-end tests,ctest --test-dir $(BUILD) -L e2e -j$(TEST_JOBS) --output-on-failure)
	$(call step,install test,tests/install/install_test.sh $(RELEASE_BUILD))
	$(call step,fuzz,env JOBS=$(JOBS) fuzz/run.sh 5 $(FUZZ_BUILD))
	@scripts/timed-step $(STEP_TIMES) report

# One build of TEST_BUILDS, timed; warnings are errors.
timed-build-%:
	$(call step,$* (side by side),$(MAKE) --no-print-directory $* CMAKE_FLAGS="-DPELMO_WERROR=ON")

asan: asan-build
	ctest --test-dir $(ASAN_BUILD) -L unit -j$(JOBS) --output-on-failure

asan-build:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPELMO_SANITIZE=ON -DPELMO_WERROR=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)

e2e: build
	ctest --test-dir $(BUILD) -L e2e -j$(JOBS) --output-on-failure

# The fuzz targets, side by side for a minute each on a copy of its seed corpus.
fuzz: test-deps
	JOBS=$(JOBS) fuzz/run.sh 60 $(FUZZ_BUILD)

fuzz-build:
	JOBS=$(JOBS) fuzz/run.sh 0 $(FUZZ_BUILD)

release:
	@scripts/need-packages $(BUILD_PACKAGES)
	cmake -S . -B $(RELEASE_BUILD) $(RELEASE_FLAGS)
	cmake --build $(RELEASE_BUILD) -j$(JOBS)

# bin/pelmo and bin/pelmo-console, their manual pages, the bash completion
# and share/doc/pelmo under $(PREFIX). cmake lists the files it installs in
# $(RELEASE_BUILD)/install_manifest.txt; the directories that did not exist
# before (the prefix and its parents, and those that a trial install into a
# staging directory shows) are noted in install_dirs.txt beside it, so that
# make uninstall removes them too when they are left empty.
install: release
	@rm -rf $(STAGE)
	@DESTDIR=$(STAGE) cmake --install $(RELEASE_BUILD) --prefix $(PREFIX_DIR) >/dev/null
	@(cd $(STAGE)$(PREFIX_DIR) && find . -mindepth 1 -type d | sed 's|^\.||') | while read -r dir; do \
	  [ -d "$(PREFIX_DIR)$$dir" ] || echo "$(PREFIX_DIR)$$dir"; done >>$(RELEASE_BUILD)/install_dirs.txt
	@dir=$(PREFIX_DIR); while [ ! -d "$$dir" ]; do echo "$$dir"; dir=$$(dirname "$$dir"); done \
	  >>$(RELEASE_BUILD)/install_dirs.txt
	@rm -rf $(STAGE)
	cmake --install $(RELEASE_BUILD) --prefix $(PREFIX_DIR) --strip

uninstall:
	@[ -f $(RELEASE_BUILD)/install_manifest.txt ] || \
	  { echo "nothing installed from $(RELEASE_BUILD)" >&2; exit 1; }
	xargs -r -d '\n' rm -fv <$(RELEASE_BUILD)/install_manifest.txt
	@if [ -f $(RELEASE_BUILD)/install_dirs.txt ]; then \
	  LC_ALL=C sort -ru $(RELEASE_BUILD)/install_dirs.txt | xargs -r -d '\n' rmdir -v --ignore-fail-on-non-empty; fi
	rm -f $(RELEASE_BUILD)/install_manifest.txt $(RELEASE_BUILD)/install_dirs.txt

# The Debian package, pelmo_VERSION_ARCH.deb in $(RELEASE_BUILD).
package:
	@scripts/need-packages dpkg-dev:dpkg-deb
	$(MAKE) release
	cd $(RELEASE_BUILD) && cpack -G DEB

# Its own build directory: the benchmarks want a Release build.
bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPELMO_BENCH=ON -DPELMO_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target pelmo_bench
	$(BENCH_BUILD)/bench/pelmo_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD)
