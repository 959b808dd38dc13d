# make run     build and play the game
# make test    build and run every test (add SANITIZE=1 for AddressSanitizer + UBSan)
# make bench   build and run the benchmarks
# make fuzz    fuzz scene and settings files for FUZZ_SECONDS each (default 600; CI runs 60)
# Both first install the Debian packages the project needs (tools/setup-deps.sh, idempotent).
# WERROR=ON makes warnings in our own code errors (CI builds so; it stays set in that build folder).

JOBS ?= $(shell nproc)
# A compiler job here takes up to about 0.8 GB (the test files, more under the sanitizers): build with
# no more jobs than free memory carries, so a shared or small machine compiles instead of thrashing.
BUILD_JOBS ?= $(shell awk -v n=$(JOBS) '/^MemAvailable:/ {j = int($$2 / 800000); if (j > n) j = n; if (j < 1) j = 1; print j}' /proc/meminfo)
SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CMAKE_FLAGS += -DVX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
BUILD ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@./tools/setup-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt
ifneq ($(WERROR),)
	cmake -S . -B $(BUILD) -DVX_WERROR=$(WERROR) > /dev/null
endif

build: configure
	cmake --build $(BUILD) -j $(BUILD_JOBS)

run: build
	./$(BUILD)/vexalune $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	./tools/run-benchmarks.sh $(BUILD)

FUZZ_SECONDS ?= 600
fuzz: deps
	./tools/fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize build-fuzz
