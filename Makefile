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
#   make web-unit the unit tests of the program's rooms and the simulated PC,
#                 built by emscripten and run under node (make test runs them
#                 when emscripten is installed)

BUILD      := build
ASAN_BUILD := build-asan
DEB_BUILD  := build-deb
WEB_BUILD  := build-web
WEB_UNIT_BUILD := build-web-unit
WEB_PORT   ?= 8023
JOBS       := $(shell nproc 2>/dev/null || echo 2)
CMAKE      := cmake -G Ninja
PREFIX     ?= /usr/local

.PHONY: all deps deps-run deps-web configure program build run test unit bench bench-live bench-short fuzz install deb web serve-web web-unit clean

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

# The browser test's puppeteer-core, as tests/web/package-lock.json pins it.
WEB_TEST_MODULES := $(BUILD)/web-test/node_modules
$(WEB_TEST_MODULES)/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	@mkdir -p $(BUILD)/web-test
	@cp tests/web/package.json tests/web/package-lock.json $(BUILD)/web-test/
	cd $(BUILD)/web-test && npm ci --no-audit --no-fund

# With emscripten installed, the page is built first, for the browser test among
# the Linux build's (it is skipped where Chromium or the page is missing), and
# the unit tests run once more under node.
test: build $(ASAN_BUILD)/build.ninja
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@if command -v em++ >/dev/null; then $(MAKE) --no-print-directory web; fi
	@if [ -x /usr/bin/chromium ] && command -v npm >/dev/null; then \
	   $(MAKE) --no-print-directory $(WEB_TEST_MODULES)/.package-lock.json; fi
	FUZZ_JOBS=$(JOBS) ./scripts/fuzz.sh --smoke
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 300
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -L 'unit|e2e' --timeout 300
	@if command -v em++ >/dev/null; then $(MAKE) --no-print-directory web-unit; \
	 else echo "vuly: emscripten is not installed: the page and its tests are left out"; fi

unit: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -L unit

bench: build
	./$(BUILD)/vuly_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Live capture through a private PulseAudio against a generated source.
bench-live: build
	./scripts/bench-live.sh ./$(BUILD)/vuly

# The shortest blocks in real time, quiet and beside busy processes, and the
# defaults: recording fraction and processor time.
bench-short: program
	./scripts/bench-short.sh ./$(BUILD)/vuly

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

# One test at a time: the card's pacing tests wait on real time, which the
# threads under node keep less well on a loaded machine.
web-unit: deps-web
	@NODE_PATH=/usr/share/nodejs emcmake cmake -G Ninja -S . -B $(WEB_UNIT_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DVULY_WEB_UNIT=ON >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_UNIT_BUILD) -j $(JOBS)
	cd $(WEB_UNIT_BUILD) && ctest --output-on-failure --no-tests=error --timeout 300

serve-web: web
	./scripts/serve-web.py $(WEB_BUILD)/site --port $(WEB_PORT)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEB_BUILD) $(WEB_BUILD) $(WEB_UNIT_BUILD) build-fuzz vuly_*.deb
