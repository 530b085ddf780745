# The two commands of the quick start: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

# Packages the build and the tests need, installed when missing.
PACKAGES = cmake g++ make libgtest-dev libbenchmark-dev tmux faketime screen strace

.PHONY: all build run test deps unit asan e2e bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

run: deps build
	scripts/pelmo-console $(BUILD)

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

test: deps
	$(MAKE) build CMAKE_FLAGS="-DPELMO_WERROR=ON"
	ctest --test-dir $(BUILD) -L unit --output-on-failure
	$(MAKE) asan
	ctest --test-dir $(BUILD) -L e2e --output-on-failure

asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPELMO_SANITIZE=ON -DPELMO_WERROR=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure

e2e: build
	ctest --test-dir $(BUILD) -L e2e --output-on-failure

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPELMO_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS)
	$(BUILD)/bench/pelmo_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
