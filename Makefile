# make run: installs what is missing, builds, starts the viewer.
# make test: installs what is missing, builds, runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
# make fuzz: runs every fuzz target for FUZZ_SECONDS, growing the corpora in FUZZ_CORPUS.
# The sanitizer build (clang, address and undefined-behaviour sanitizers, no Qt) holds the core and
# command tests a second time and the fuzz targets; `make test` runs its tests too, with a short
# fuzz run of each target.
SAN_BUILD ?= build-san
FUZZ_CORPUS ?= build-fuzz/corpus
FUZZ_SECONDS ?= 300
FUZZ_TEST_SECONDS ?= 30

.PHONY: all deps deps-web build run test san san-test fuzz hostile hostile-test bench tidy format format-check install \
	deb screenshot clean web web-module web-test web-module-test web-deps web-site web-page-test \
	web-screenshot web-icons

all: build

deps:
	@bash scripts/install-deps.sh

# Only what the web edition's build needs (emscripten, Node, npm), for make web.
deps-web:
	@bash scripts/install-deps.sh --web

# make test builds every optional part or fails: its configure step (also of a build folder
# configured before) turns QUORVEX_REQUIRE_ALL on, so a package missing from install-deps.sh
# fails CI instead of leaving a part and its tests out. A plain cmake keeps skipping them.
# The developer's and CI's builds (this one, used by `make test`, and the sanitizer build) also
# turn warnings into errors (QUORVEX_WERROR); a plain cmake build (a user's, the Debian package)
# does not.
test: REQUIRE_ALL = -DQUORVEX_REQUIRE_ALL=ON -DQUORVEX_WERROR=ON

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_WERROR=ON $(REQUIRE_ALL)

build: deps $(BUILD)/CMakeCache.txt
	$(if $(REQUIRE_ALL),cmake -S . -B $(BUILD) $(REQUIRE_ALL))
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tilviewer

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory format-check
	@$(MAKE) --no-print-directory san-test
	@$(MAKE) --no-print-directory web-test
	@$(MAKE) --no-print-directory hostile-test

# make web: the web edition in WEB_BUILD, static files only: the codec compiled by Debian's
# emscripten into the ES module quorvex-til.js and its .wasm (web-module, configured and compiled
# in WEB_CMAKE_BUILD, see web/CMakeLists.txt), and the page beside it (web-site, below). Serve that
# folder with any static file server. A machine without emscripten skips the module and says so
# (make test has refused such a machine already, when it configured). Warnings are errors here, as
# in the other builds the Makefile makes. It builds nothing native: the icons it lays out are the
# rendered ones kept in web/icons/ (make web-icons renders them again).
WEB_BUILD ?= build-web
WEB_CMAKE_BUILD ?= build-wasm

web: web-module web-site

web-module: deps-web
	@if ! command -v emcmake >/dev/null 2>&1; then \
		echo "make web: the codec module is skipped, emscripten is not installed (apt install emscripten)"; \
		exit 0; fi; \
	set -e; \
	emcmake cmake -S . -B $(WEB_CMAKE_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVEX_WERROR=ON \
		-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node -DQUORVEX_WEB_OUTPUT=$(abspath $(WEB_BUILD)); \
	cmake --build $(WEB_CMAKE_BUILD) -j $(JOBS)

# make web-test: the module's tests under Node (tests/web/module/, against tilconv and tilgen of
# BUILD), then the page's in Chromium.
web-test: web-module-test web-page-test

web-module-test: deps web-module $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target tilconv tilgen
	QUORVEX_WEB_MODULE=$(abspath $(WEB_BUILD))/quorvex-til.js QUORVEX_TILCONV=$(abspath $(BUILD))/tilconv \
		QUORVEX_TILGEN=$(abspath $(BUILD))/tilgen node --test tests/web/module/

san: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DQUORVEX_WERROR=ON -DQUORVEX_WITH_QT=OFF -DQUORVEX_FUZZ=ON -DQUORVEX_FUZZ_CORPUS=$(abspath $(FUZZ_CORPUS)) \
		-DQUORVEX_FUZZ_TEST_SECONDS=$(FUZZ_TEST_SECONDS)
	cmake --build $(SAN_BUILD) -j $(JOBS)

san-test: san
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

fuzz: san
	fuzz/run_fuzzers.sh $(SAN_BUILD) $(FUZZ_CORPUS) $(FUZZ_SECONDS)

# make hostile: mutated samples and seeds for HOSTILE_MINUTES through every tilconv mode (by name,
# `-` and `-O`, the import against originals of the picture's size; sanitizer build), the GdkPixbuf
# and Qt plugins, the Python module and GIMP headless (normal build) and the web module under Node
# (WEB_BUILD), each run limited in time and in memory by what its input may cost under the caps
# (HOSTILE_PEAK_MB beyond that). Fails on any crash, hang, peak over its limit or failure reported
# as success, each kept under HOSTILE_OUT/findings/, and on a part not there to drive (named in
# its report with the runs of every surface). make test runs it for HOSTILE_TEST_MINUTES with a
# fixed seed (hostile-test).
HOSTILE_MINUTES ?= 30
HOSTILE_PEAK_MB ?= 512
HOSTILE_OUT ?= build-hostile
HOSTILE_TEST_MINUTES ?= 2.5
HOSTILE_TEST_SEED ?= 32

HOSTILE_RUN = python3 fuzz/hostile_campaign.py --san $(SAN_BUILD) --build $(BUILD) --samples samples \
	--web-module $(WEB_BUILD)/quorvex-til.js --peak-mb $(HOSTILE_PEAK_MB) --require-all

hostile: build san web-module
	$(HOSTILE_RUN) --minutes $(HOSTILE_MINUTES) --out $(HOSTILE_OUT)

hostile-test:
	$(HOSTILE_RUN) --minutes $(HOSTILE_TEST_MINUTES) --seed $(HOSTILE_TEST_SEED) \
		--out $(HOSTILE_OUT)-test

# make tidy: clang-tidy with the checks of .clang-tidy over every source file the build compiles
# (its compile_commands.json); fails on any finding.
tidy: deps $(BUILD)/CMakeCache.txt
	bash scripts/tidy.sh $(BUILD) $(JOBS)

# make format: clang-format with the style of .clang-format over the same source folders as tidy;
# make format-check only reports the files it would change (make test runs it: the tree is kept
# clang-format clean).
format: $(BUILD)/CMakeCache.txt
	bash scripts/format.sh $(BUILD)

format-check: $(BUILD)/CMakeCache.txt
	bash scripts/format.sh $(BUILD) --check

# make bench: a Release build of the benchmarks, the converter and the viewer; prints each figure
# next to its yardstick measured in the same run. Every measurement runs even when one misses its
# target (it says so in its line).
BENCH_BUILD ?= build-release

bench: deps web
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench_quorvex tilconv tilgen tilviewer \
		web_decode_native
	-python3 bench/ratios.py $(BENCH_BUILD)/bench/bench_quorvex
	-bash bench/tilconv_vs_copy.sh $(BENCH_BUILD)
	-bash bench/tilconv_batch.sh $(BENCH_BUILD)
	-bash bench/png_export.sh $(BENCH_BUILD)
	-python3 bench/idle_cpu.py $(BENCH_BUILD)
	-bash bench/wasm_decode.sh $(BENCH_BUILD) $(WEB_BUILD)
	-bash bench/web_gallery.sh $(BENCH_BUILD) $(WEB_BUILD)

# make install: the programs, manual pages, desktop entry, icons, MIME types, thumbnailer entry
# and AppStream metainfo under PREFIX (default /usr/local), below DESTDIR when that is given.
PREFIX ?= /usr/local

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# make deb: a Release build for the prefix /usr and its Debian package, made by CPack
# (dependencies from dpkg-shlibdeps). Install it with `apt install ./build-deb/<package>.deb`.
DEB_BUILD ?= build-deb

deb: deps
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
		-DQUORVEX_TESTS=OFF
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/*.deb

# make screenshot: the README's picture of the real viewer showing a sample, rendered in Xvfb.
screenshot: build
	python3 tools/screenshot.py $(BUILD)/tilviewer samples/landscape.til doc/screenshot.png

# The web edition's page: web/site/ laid into WEB_BUILD beside the codec module, with the npm
# libraries the browser lacks (node_modules, installed by `npm ci` from package-lock.json) and the
# icons of web/icons/. Its tests drive Debian's Chromium against the native tilconv.

web-deps: node_modules/.package-lock.json

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

web-site: web-deps web-module
	node web/build-site.mjs $(WEB_BUILD) web/icons

# make web-icons: renders the viewer's icon into web/icons/ with the native render_icons (the same
# files the native build installs); the test web_icons_current fails when the kept ones differ.
web-icons: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target render_icons
	$(BUILD)/render_icons web/icons io.github.quorvex.tilviewer

web-page-test: deps web-site $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target tilconv tilgen
	QUORVEX_WEB_DIR=$(abspath $(WEB_BUILD)) QUORVEX_TILCONV=$(abspath $(BUILD))/tilconv \
		QUORVEX_TILGEN=$(abspath $(BUILD))/tilgen QUORVEX_SCREENSHOT=$(abspath $(WEB_BUILD))/gallery.png \
		node --test --test-reporter=tap tests/web/page/

# make web-screenshot: the README's picture of the gallery, as the page tests took it.
web-screenshot: web-page-test
	cp $(WEB_BUILD)/gallery.png doc/web-gallery.png

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(DEB_BUILD) $(WEB_BUILD) $(WEB_CMAKE_BUILD)
