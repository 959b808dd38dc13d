# make run     build and play the game
# make test    build and run every test (add SANITIZE=1 for AddressSanitizer + UBSan)
# make bench   build and run the benchmarks
# make fuzz    fuzz scene and settings files for FUZZ_SECONDS each (default 600; CI runs 60)
# make web     build the web version into build-web/site (installs emscripten and Chromium first)
# make serve-web   serve build-web/site on http://127.0.0.1:8080/ (PORT=N for another port)
# Both first install the Debian packages the project needs (tools/setup-deps.sh, idempotent).
# The web build (also built by the web tests) takes JOBS from the environment as well.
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

WEB_BUILD ?= build-web
PORT ?= 8080

.PHONY: all deps configure build run test bench fuzz clean web web-deps serve-web bench-web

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
	cd $(BUILD) && JOBS=$(BUILD_JOBS) ctest --output-on-failure -j $(JOBS)

bench: build
	./tools/run-benchmarks.sh $(BUILD)

FUZZ_SECONDS ?= 600
fuzz: deps
	./tools/fuzz/run.sh $(FUZZ_SECONDS)

web-deps:
	@./tools/setup-deps.sh --web

web: web-deps
	JOBS=$(BUILD_JOBS) ./tools/web/build.sh $(WEB_BUILD)

serve-web: web
	python3 tools/web/serve.py $(WEB_BUILD)/site $(PORT)

bench-web: web
	./bench/web.sh $(WEB_BUILD)

clean:
	rm -rf build build-sanitize build-fuzz $(WEB_BUILD)
