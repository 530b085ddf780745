# The two commands of the quick start: `make run` and `make test`.
BUILD         ?= build
ASAN_BUILD    ?= build-asan
BENCH_BUILD   ?= build-bench
RELEASE_BUILD ?= build-release
FUZZ_BUILD    ?= build-fuzz
CLANG_BUILD   ?= build-clang
LIBCXX_BUILD  ?= build-libcxx
M32_BUILD     ?= build-m32
CROSS_BUILD   ?= build-cross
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
# man-db to check the manual pages, lintian to check the package,
# bash-completion, zsh and fish to check that each finds its completion and
# runs the login line once, clang-format for the layout of the sources, acl
# for a directory's default access list, and an sshd, ssh-keygen and sshfs
# for two machines sharing one home.
TEST_PACKAGES = $(RUN_PACKAGES) libgtest-dev faketime:faketime screen:screen strace:strace \
	clang:clang++ libclang-rt-14-dev dpkg-dev:dpkg-shlibdeps man-db:man lintian:lintian bash-completion \
	zsh:zsh fish:fish clang-format:clang-format acl:setfacl openssh-server:sshd \
	openssh-client:ssh-keygen sshfs:sshfs fuse3:fusermount3
# The other builds: clang with LLVM's C++ library, and a 32-bit build (both
# compile GoogleTest from the sources that libgtest-dev ships).
LIBCXX_PACKAGES = $(TEST_PACKAGES) libc++-dev libc++abi-dev
M32_PACKAGES = $(TEST_PACKAGES) g++-multilib
# Cross builds by clang for s390x (big-endian) and armhf, against Debian's
# cross libraries, linked by binutils' ld (lld 14 has no s390x) and run under
# qemu-user. Debian's cross g++ is not used: g++-multilib removes it.
CROSS_ARCHES = s390x armhf
cross_triple_s390x = s390x-linux-gnu
cross_triple_armhf = arm-linux-gnueabihf
cross_qemu_s390x = qemu-s390x
cross_qemu_armhf = qemu-arm
# The target's loader is started by name rather than through qemu's -L: that
# one looks up every absolute path in the target's folder first, so "/"
# itself is that folder, and a walk from the root down finds no /tmp.
cross_loader_s390x = ld64.so.1
cross_loader_armhf = ld-linux-armhf.so.3
CROSS_PACKAGES = $(TEST_PACKAGES) qemu-user:qemu-s390x \
	$(foreach arch,$(CROSS_ARCHES),libstdc++-12-dev-$(arch)-cross binutils-$(cross_triple_$(arch)))
# The benchmark also times remind on an equivalent file of reminders.
BENCH_PACKAGES = $(RUN_PACKAGES) libbenchmark-dev remind:remind time:time

# What is installed or packaged: Release, stripped, without the tests, and
# with the distribution's hardening flags where dpkg-buildflags gives them
# (fortify, stack protector, relro and bindnow; PIE is the compiler's own).
buildflags = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1) 2>/dev/null)
# The folders of the source and the build are mapped away, so that the
# program is the same from any clone.
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DPELMO_TESTS=OFF \
	-DCMAKE_CXX_FLAGS="$(call buildflags,CPPFLAGS) $(call buildflags,CXXFLAGS) \
	  -ffile-prefix-map=$(CURDIR)=. -ffile-prefix-map=$(abspath $(RELEASE_BUILD))=." \
	-DCMAKE_EXE_LINKER_FLAGS="$(call buildflags,LDFLAGS)"

# Under sudo, make installs the packages its goals need as root and does the
# rest as the user who called sudo, with that user's home: the checkout stays
# theirs, and the console of make run opens in their home, on their data
# file. Only install, uninstall and clean run as root; the Release build that
# install takes is made by the user first, and the build folder handed back.
sudo_uid := $(if $(filter 0,$(shell id -u)),$(filter-out 0,$(SUDO_UID)))
ifneq ($(sudo_uid),)
sudo_home := $(shell getent passwd $(sudo_uid) | cut -d: -f6)
sudo_gid := $(or $(SUDO_GID),$(shell getent passwd $(sudo_uid) | cut -d: -f4))
as_user = setpriv --reuid=$(sudo_uid) --regid=$(sudo_gid) --init-groups \
	env -u SUDO_UID -u SUDO_GID -u SUDO_USER -u SUDO_COMMAND \
	HOME=$(sudo_home) USER=$(SUDO_USER) LOGNAME=$(SUDO_USER)
goals := $(or $(MAKECMDGOALS),all)
root_goals := $(filter install uninstall clean,$(goals))
user_goals := $(filter-out $(root_goals),$(goals))
packages_of_run = $(RUN_PACKAGES)
packages_of_deps = $(RUN_PACKAGES)
packages_of_test = $(TEST_PACKAGES)
packages_of_check = $(TEST_PACKAGES)
packages_of_test-deps = $(TEST_PACKAGES)
packages_of_fuzz = $(TEST_PACKAGES)
packages_of_clang = $(TEST_PACKAGES)
packages_of_libcxx = $(LIBCXX_PACKAGES)
packages_of_m32 = $(M32_PACKAGES)
packages_of_cross = $(CROSS_PACKAGES)
packages_of_bench = $(BENCH_PACKAGES)
packages_of_bench-deps = $(BENCH_PACKAGES)
packages_of_release = $(BUILD_PACKAGES)
packages_of_install = $(BUILD_PACKAGES)
packages_of_package = $(BUILD_PACKAGES) dpkg-dev:dpkg-shlibdeps
packages_of_package-check = $(BUILD_PACKAGES) dpkg-dev:dpkg-shlibdeps
as_user_note = make: under sudo, $(or $(user_goals),release) as $(SUDO_USER) (HOME=$(sudo_home))
goal_packages = $(sort $(foreach goal,$(goals),$(packages_of_$(goal))))

.PHONY: $(goals) as-invoking-user
$(goals): as-invoking-user ; @:
as-invoking-user:
	@[ -n "$(sudo_home)" ] || \
	  { echo "make: the user who called sudo (uid $(sudo_uid)) has no home directory" >&2; exit 1; }
	@$(as_user) test -w . || { echo "make: under sudo, $(SUDO_USER) cannot write $(CURDIR);" \
	  "run make there as its owner" >&2; exit 1; }
# Folders that an earlier make as root left behind go back to the user.
	@for dir in $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD); do \
	  [ ! -d "$$dir" ] || chown -R $(sudo_uid):$(sudo_gid) "$$dir"; done
	@$(if $(goal_packages),scripts/need-packages $(goal_packages))
	@$(if $(user_goals)$(filter install,$(goals)),echo "$(as_user_note)")
	+@$(if $(user_goals),$(as_user) $(MAKE) $(user_goals))
	+@$(if $(filter install,$(goals)),$(as_user) $(MAKE) release)
	+@$(if $(root_goals),$(MAKE) $(root_goals) SUDO_UID= LOGIN_HOME=$(sudo_home); status=$$?; \
	  [ ! -d $(RELEASE_BUILD) ] || chown -R $(sudo_uid):$(sudo_gid) $(RELEASE_BUILD); exit $$status)
else

.PHONY: all build check run test deps test-deps bench-deps asan asan-build clang clang-build libcxx m32 \
	cross e2e fuzz fuzz-build release install uninstall package package-check package-twin bench clean \
	format-check

all: build

# Optimised and fortified as Ubuntu's compiler builds by default, so that
# make test's warnings-as-errors build of it holds the tests to that too.
FORTIFY_FLAGS = -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMO_TESTS=ON \
	  -DCMAKE_CXX_FLAGS="$(FORTIFY_FLAGS)" $(CMAKE_FLAGS)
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

# `make test`: four builds side by side (the g++ build with the tests, the
# clang build with the tests and the fuzz targets under the sanitizers, the
# Release build and the package check's twin of it), and the tests in three
# chains beside them, each as soon as the builds it needs are made: the g++
# build's unit and end-to-end tests; the clang build's unit tests and the
# fuzzing (after the end-to-end tests); the install test and the package
# check on the Release build.
# Every build and every step is timed, and the times are printed at the end
# (also when a step fails). A build is one more name in TEST_BUILDS (a target
# of this Makefile) and a prerequisite of the chain that tests it; a step is
# one more $(call step,...) line in a chain.
TEST_BUILDS = build clang-build release package-twin
TEST_CHAINS = g++-tests clang-tests release-tests
.PHONY: $(addprefix timed-,$(TEST_CHAINS))
STEP_TIMES  = $(BUILD)/step-times.txt
step = @scripts/timed-step $(STEP_TIMES) "$(1)" $(2)
# Each build side by side gets twice its even share of JOBS, since the short
# ones end early: together they keep every core busy without swamping the
# machine's memory with compilers.
BUILD_COUNT = $(words $(TEST_BUILDS))
SIDE_BY_SIDE_JOBS ?= $(shell echo $$(( ($(JOBS) * 2 + $(BUILD_COUNT) - 1) / $(BUILD_COUNT) )))

test: test-deps
	@scripts/timed-step $(STEP_TIMES) start
	@$(MAKE) --no-print-directory -j$(words $(TEST_BUILDS) $(TEST_CHAINS)) \
	  $(addprefix timed-,$(TEST_CHAINS))
	$(if $(filter on,$(FORMAT_CHECK)),$(call step,format check,$(MAKE) --no-print-directory format-check))
	@scripts/timed-step $(STEP_TIMES) report

# The layout check of make test; `make format-check` runs it at any time.
FORMAT_CHECK ?= on

# One build of TEST_BUILDS, timed; warnings are errors. The two Release
# builds, whose chain has time to spare, run niced, so that the g++ and clang
# builds go first when the cores are short.
NICED_BUILDS = release package-twin
timed-build-%:
	$(call step,$* (side by side),$(if $(filter $(NICED_BUILDS),$*),nice -n 10) \
	  $(MAKE) --no-print-directory $* CMAKE_FLAGS="-DPELMO_WERROR=ON" JOBS=$(SIDE_BY_SIDE_JOBS))

timed-g++-tests: timed-build-build
	$(call step,unit tests,ctest --test-dir $(BUILD) -L unit -j$(TEST_JOBS) --output-on-failure)
	$(call step,end-to-end tests,ctest --test-dir $(BUILD) -L e2e -j$(TEST_JOBS) --output-on-failure)

# The fuzz targets run one core each, after the end-to-end tests, which a
# machine that busy would slow down past their traces' patience.
timed-clang-tests: timed-build-clang-build timed-g++-tests
	$(call step,unit tests under clang+asan,ctest --test-dir $(CLANG_BUILD) -L unit \
	  -j$(TEST_JOBS) --output-on-failure)
	$(call step,fuzz,env JOBS=$(JOBS) fuzz/run.sh 5 $(CLANG_BUILD))

# One after the other, as both use the Release build.
timed-release-tests: timed-build-release timed-build-package-twin
	$(call step,install test,tests/install/install_test.sh $(RELEASE_BUILD))
	$(call step,package check,$(MAKE) --no-print-directory package-check)

# The package check's second Release build, from a copy of the sources.
package-twin:
	JOBS=$(JOBS) tests/install/package_check.sh --twin-only $(RELEASE_BUILD)

asan: asan-build
	ctest --test-dir $(ASAN_BUILD) -L unit -j$(JOBS) --output-on-failure

asan-build:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPELMO_SANITIZE=ON -DPELMO_WERROR=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)

# The unit tests under clang with libstdc++ (with AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets built beside them and the
# end-to-end tests left to the g++ build and make cross), under
# clang with libc++, and in a 32-bit build (with 64-bit time_t and off_t),
# each with warnings as errors.
clang: clang-build
	ctest --test-dir $(CLANG_BUILD) -L unit --output-on-failure -j$(JOBS)

clang-build:
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DPELMO_TESTS=ON -DPELMO_WERROR=ON \
	  -DPELMO_SANITIZE=ON -DPELMO_FUZZ=ON -DPELMO_E2E_TESTS=OFF
	cmake --build $(CLANG_BUILD) -j$(JOBS)

libcxx:
	@scripts/need-packages $(LIBCXX_PACKAGES)
	CC=clang CXX=clang++ cmake -S . -B $(LIBCXX_BUILD) -DPELMO_TESTS=ON -DPELMO_WERROR=ON \
	  -DPELMO_GTEST_FROM_SOURCE=ON -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++
	cmake --build $(LIBCXX_BUILD) -j$(JOBS)
	ctest --test-dir $(LIBCXX_BUILD) -L unit --output-on-failure -j$(JOBS)

m32:
	@scripts/need-packages $(M32_PACKAGES)
	CC="gcc -m32" CXX="g++ -m32" cmake -S . -B $(M32_BUILD) -DPELMO_TESTS=ON -DPELMO_WERROR=ON \
	  -DPELMO_GTEST_FROM_SOURCE=ON
	cmake --build $(M32_BUILD) -j$(JOBS)
	ctest --test-dir $(M32_BUILD) -L unit --output-on-failure -j$(JOBS)

# The program and its unit tests for each of CROSS_ARCHES, one after another,
# with GoogleTest built from its sources for the target; the tests run under
# qemu-user.
cross:
	@scripts/need-packages $(CROSS_PACKAGES)
	+@for arch in $(CROSS_ARCHES); do $(MAKE) --no-print-directory cross-$$arch || exit 1; done

cross-%:
	CC=clang CXX=clang++ cmake -S . -B $(CROSS_BUILD)-$* -DCMAKE_SYSTEM_NAME=Linux \
	  -DCMAKE_C_COMPILER_TARGET=$(cross_triple_$*) -DCMAKE_CXX_COMPILER_TARGET=$(cross_triple_$*) \
	  -DCMAKE_CROSSCOMPILING_EMULATOR="$(cross_qemu_$*);/usr/$(cross_triple_$*)/lib/$(cross_loader_$*);--library-path;/usr/$(cross_triple_$*)/lib" \
	  -DPELMO_TESTS=ON -DPELMO_WERROR=ON -DPELMO_GTEST_FROM_SOURCE=ON
	cmake --build $(CROSS_BUILD)-$* -j$(JOBS)
	ctest --test-dir $(CROSS_BUILD)-$* -L unit --output-on-failure -j$(JOBS)

e2e: build
	ctest --test-dir $(BUILD) -L e2e -j$(JOBS) --output-on-failure

# The edit loop: the g++ build brought up to date, then the unit and
# end-to-end tests of what changed since the last check that passed (see
# scripts/check-changes). make test stays the whole gate.
check: build
	@JOBS=$(JOBS) scripts/check-changes $(BUILD)

# Every source of the program's folders laid out as .clang-format says.
PROGRAM_FOLDERS = app commands calendar store console platform terminal
format-check:
	clang-format --dry-run --Werror $$(find $(PROGRAM_FOLDERS) -name '*.cpp' -o -name '*.h')

# The fuzz targets, side by side for a minute each on a copy of its seed corpus.
fuzz: test-deps
	JOBS=$(JOBS) fuzz/run.sh 60 $(FUZZ_BUILD)

fuzz-build:
	JOBS=$(JOBS) fuzz/run.sh 0 $(FUZZ_BUILD)

release:
	@scripts/need-packages $(BUILD_PACKAGES)
	cmake -S . -B $(RELEASE_BUILD) $(RELEASE_FLAGS)
	cmake --build $(RELEASE_BUILD) -j$(JOBS)

# bin/pelmo and bin/pelmo-console, their manual pages, the bash, zsh and
# fish completions and share/doc/pelmo under $(PREFIX), under umask 022 as
# the package is made, so that the tree does not depend on the caller's.
# What it put there is listed in the prefix itself, in $(MANIFEST), where
# make uninstall finds it from any clone and after make clean: the files,
# and the folders that did not exist before, each ending in a slash (those
# that a trial install into a staging folder shows, and the prefix and its
# parents). A second install into the same prefix adds to the list.
MANIFEST = $(PREFIX_DIR)/share/pelmo/install_manifest.txt
# Where make uninstall looks for the login line, to say where it stays.
LOGIN_HOME ?= $(HOME)
LOGIN_FILES = .profile .bash_profile .bashrc .zprofile .zshrc .config/fish/config.fish

install: release
	@rm -rf $(STAGE)
	@DESTDIR=$(STAGE) cmake --install $(RELEASE_BUILD) --prefix $(PREFIX_DIR) >/dev/null
	@mkdir -p $(STAGE)$(dir $(MANIFEST)) && touch $(STAGE)$(MANIFEST)
	@{ [ ! -f $(MANIFEST) ] || cat $(MANIFEST); \
	  cd $(STAGE) && find .$(PREFIX_DIR) ! -type d | sed 's|^\.||'; \
	  find .$(PREFIX_DIR) -mindepth 1 -type d | sed 's|^\.||' | while read -r dir; do \
	    [ -d "$$dir" ] || echo "$$dir/"; done; \
	  dir=$(PREFIX_DIR); while [ ! -d "$$dir" ]; do echo "$$dir/"; dir=$$(dirname "$$dir"); done; \
	} | LC_ALL=C sort -u >$(STAGE)/manifest
	umask 022 && cmake --install $(RELEASE_BUILD) --prefix $(PREFIX_DIR) --strip
	@umask 022 && install -D -m 644 $(STAGE)/manifest $(MANIFEST)
	@rm -rf $(STAGE) $(RELEASE_BUILD)/install_manifest.txt

# Only what the list names under $(PREFIX): the files, then the folders that
# are left empty, the deepest first; the prefix and its parents only when the
# install made them.
uninstall:
	@[ -f $(MANIFEST) ] || \
	  { echo "make uninstall: nothing that make install put in $(PREFIX_DIR) (no $(MANIFEST))" >&2; \
	    [ ! -f $(RELEASE_BUILD)/install_manifest.txt ] || echo "make uninstall: an earlier make install" \
	      "listed its files in $(RELEASE_BUILD)/install_manifest.txt; make install into that prefix" \
	      "again, then make uninstall" >&2; \
	    exit 1; }
	@dirs=$$(awk -v prefix=$(PREFIX_DIR)/ '/\/$$/ && (index($$0, prefix) == 1 || index(prefix, $$0) == 1) \
	  { print substr($$0, 1, length($$0) - 1) }' $(MANIFEST) | LC_ALL=C sort -ru); \
	  awk -v prefix=$(PREFIX_DIR)/ '!/\/$$/ && index($$0, prefix) == 1' $(MANIFEST) | xargs -r -d '\n' rm -fv && \
	  { [ -z "$$dirs" ] || printf '%s\n' "$$dirs" | xargs -d '\n' rmdir -v --ignore-fail-on-non-empty; }
	@echo "make uninstall: a login line that runs pelmo stays where you put it, doing nothing" \
	  "while no pelmo is on the PATH; to remove it, delete the line that names PELMO_CHECKED"
	@cd $(LOGIN_HOME) 2>/dev/null && grep -Hn PELMO_CHECKED $(LOGIN_FILES) 2>/dev/null | \
	  sed 's|^|    $(LOGIN_HOME)/|' || true

# The Debian package, pelmo_VERSION_ARCH.deb in $(RELEASE_BUILD), the same
# bytes from every clone (see packaging/build-deb).
package:
	@scripts/need-packages dpkg-dev:dpkg-shlibdeps
	$(MAKE) release
	packaging/build-deb $(RELEASE_BUILD)

# The set-up's own checks: need-packages against fake dpkg, apt-get and sudo,
# make under sudo (as root only), and the package built a second time, from
# a copy of the sources in another folder, under another umask, time zone
# and clock, compared with the first.
package-check: release
	@scripts/need-packages dpkg-dev:dpkg-shlibdeps
	tests/install/need_packages_test.sh
	tests/install/sudo_test.sh
	JOBS=$(JOBS) tests/install/package_check.sh $(RELEASE_BUILD)

# Its own build directory: the benchmarks want a Release build.
bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPELMO_BENCH=ON -DPELMO_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target pelmo_bench
	$(BENCH_BUILD)/bench/pelmo_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD) \
	  $(CLANG_BUILD) $(LIBCXX_BUILD) $(M32_BUILD) $(addprefix $(CROSS_BUILD)-,$(CROSS_ARCHES))
endif
