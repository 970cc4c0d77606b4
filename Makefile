# SPDX-License-Identifier: MIT
# The two commands of the README, and a few more for developers.
#   make run      install what running needs, build the program, start it on the demo source
#                 (its files in build/run)
#   make test     install what testing needs too, build everything, run every test
#                 (and every test again under ASan+UBSan), and each fuzz target
#                 for a few seconds on its seeds
#   make install  the program, its manual page, desktop entry and icon under
#                 PREFIX (default /usr/local), below DESTDIR when it is set
#   make deb      a Debian package, vuly_VERSION_ARCH.deb, in this folder
#   make web      the page: one static folder, build-web/site (emscripten)
#   make serve-web  that folder on http://localhost:8023/

BUILD      := build
ASAN_BUILD := build-asan
DEB_BUILD  := build-deb
WEB_BUILD  := build-web
WEB_PORT   ?= 8023
JOBS       := $(shell nproc 2>/dev/null || echo 2)
CMAKE      := cmake -G Ninja
PREFIX     ?= /usr/local

.PHONY: all deps deps-run deps-web configure program build run test unit bench bench-live fuzz install deb web serve-web clean

all: build

deps-run:
	@./scripts/install-deps.sh run

deps:
	@./scripts/install-deps.sh test

configure:
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The analyser alone: no test library is needed for it.
program: deps-run configure
	@cmake --build $(BUILD) -j $(JOBS) --target vuly

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS)

# In a folder of its own, so that a settings file saved there (or a screenshot)
# stays out of the checkout.
run: program
	@mkdir -p $(BUILD)/run
	./$(BUILD)/vuly --dir=$(BUILD)/run --source=demo

$(ASAN_BUILD)/build.ninja: deps
	@$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVULY_SANITIZE=ON -DVULY_BENCH=OFF >/dev/null

test: build $(ASAN_BUILD)/build.ninja
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	FUZZ_JOBS=$(JOBS) ./scripts/fuzz.sh --smoke
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 300
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -L 'unit|e2e' --timeout 300

unit: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -L unit

bench: build
	./$(BUILD)/vuly_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Live capture through a private PulseAudio against a generated source.
bench-live: build
	./scripts/bench-live.sh ./$(BUILD)/vuly

fuzz: deps
	./scripts/fuzz.sh

install: program
	@cmake --build $(BUILD) --target vuly_man_page
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

deb: deps-run
	@$(CMAKE) -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVULY_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS) --target vuly vuly_man_page
	cd $(DEB_BUILD) && cpack -G DEB
	cp $(DEB_BUILD)/vuly_*.deb .

deps-web:
	@./scripts/install-deps.sh web

# Debian's emscripten finds its JavaScript modules under /usr/share/nodejs and
# keeps its own cache.
web: deps-web
	@NODE_PATH=/usr/share/nodejs emcmake cmake -G Ninja -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DBUILD_TESTING=OFF -DVULY_BENCH=OFF >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)
	@echo "vuly: the page is in $(WEB_BUILD)/site (make serve-web shows it)"

serve-web: web
	./scripts/serve-web.py $(WEB_BUILD)/site --port $(WEB_PORT)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEB_BUILD) $(WEB_BUILD) build-fuzz vuly_*.deb
