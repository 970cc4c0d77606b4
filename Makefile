# The two commands of the README, and a few more for developers.
#   make run    install what is missing, build, start vuly on the demo source
#   make test   the same set-up, then every test (and the unit tests under ASan+UBSan)

BUILD      := build
ASAN_BUILD := build-asan
JOBS       := $(shell nproc 2>/dev/null || echo 2)
CMAKE      := cmake -G Ninja

.PHONY: all deps build run test unit bench bench-live fuzz clean

all: build

deps:
	@./scripts/install-deps.sh

build: deps
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vuly --source=demo

$(ASAN_BUILD)/build.ninja: deps
	@$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVULY_SANITIZE=ON -DVULY_BENCH=OFF >/dev/null

test: build $(ASAN_BUILD)/build.ninja
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit --timeout 300

unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

bench: build
	./$(BUILD)/vuly_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Live capture through a private PulseAudio against a generated source.
bench-live: build
	./scripts/bench-live.sh ./$(BUILD)/vuly

fuzz: deps
	./scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
