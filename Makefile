# The two commands of the README, `make run` and `make test`, and the rest.
# Each first installs whatever Debian packages it needs that are missing
# (scripts/setup.sh, told what for), then builds.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
WEB_DIR ?= build-web
WIN_DIR ?= build-win
DEB_DIR ?= build-deb
PREFIX ?= /usr/local
WERROR ?= OFF
JOBS ?= $(shell nproc)

.PHONY: all setup setup-check setup-bench setup-web setup-package setup-windows setup-performance \
	setup-tests configure build test-build sanitize-build web web-dist serve-web windows windows-dist \
	windows-test-build run mandelscape install deb \
	check test bench performance clean

all: build

setup:
	@./scripts/setup.sh --run

setup-check:
	@./scripts/setup.sh --check

setup-bench:
	@./scripts/setup.sh --bench

setup-web:
	@./scripts/setup.sh --web

setup-package:
	@./scripts/setup.sh --package

setup-windows:
	@./scripts/setup.sh --windows

setup-performance:
	@./scripts/setup.sh --performance

setup-tests:
	@./scripts/setup.sh --tests

# The native tree knows where the Windows tree is, whose programs its tests
# run under Wine (make test builds it).
configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSCAPE_WERROR=$(WERROR) \
	    -DSCAPE_WINDOWS_TREE=$(abspath $(WIN_DIR)) >/dev/null

# The programs and what is installed with them: icons, manual pages, menu
# entries, metainfo. The tests and benchmarks are built by make test and
# make bench.
build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Each builds only the program it starts, and says nothing but the
# compiler's warnings and errors. The program runs in BUILD_DIR, so that
# what it writes (julia.8rw, screenshots, recordings) is with the rest the
# build made and never among the sources.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target juliascape >/dev/null
	@cd $(BUILD_DIR) && ./juliascape

mandelscape: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target mandelscape >/dev/null
	@cd $(BUILD_DIR) && ./mandelscape

# Installs under PREFIX (default /usr/local), inside DESTDIR when it is set.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The Debian packages, in DEB_DIR: scape_VERSION_ARCH.deb and
# scape-recorder_VERSION_ARCH.deb.
deb: setup-package
	@WERROR=$(WERROR) JOBS=$(JOBS) ./scripts/make_deb.sh $(DEB_DIR)

test-build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target all scape_test_suite

# The unit, whole-run and soak tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a tree of their own.
sanitize-build: configure
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCAPE_WERROR=$(WERROR) \
	    -DSCAPE_SANITIZE=ON -DSCAPE_E2E=OFF -DSCAPE_BENCH=OFF -DSCAPE_SOAK_FRAMES=100000 >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target all scape_test_suite

# The two programs for the browser, with emscripten, in a tree of their own
# (its icons made by a native tool of the main tree); serve-web shows them at
# http://127.0.0.1:8080/, web-dist puts the site in one folder and a .zip
# for any static web server.
web: setup-web configure
	@cmake --build $(BUILD_DIR) --target scape_make_icons -j $(JOBS)
	@emcmake cmake -S . -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=Release -DSCAPE_WERROR=$(WERROR) \
	    -DSCAPE_MAKE_ICONS=$(abspath $(BUILD_DIR))/tools/icons/scape_make_icons >/dev/null
	@cmake --build $(WEB_DIR) -j $(JOBS)

web-dist: web
	@cmake --build $(WEB_DIR) --target web-dist

serve-web: web
	python3 -m http.server 8080 --bind 127.0.0.1 --directory $(WEB_DIR)

# The two programs for Windows, cross-built with mingw-w64 in a tree of
# their own (its icons made by a native tool of the main tree):
# WIN_DIR/juliascape.exe and WIN_DIR/mandelscape.exe, statically linked;
# windows-dist zips them with a README for Windows users and the licence
# (WIN_DIR/scape-windows-VERSION.zip). Under Wine: wine WIN_DIR/juliascape.exe.
windows: setup-windows configure
	@cmake --build $(BUILD_DIR) --target scape_make_icons -j $(JOBS)
	@cmake -S . -B $(WIN_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DSCAPE_WERROR=$(WERROR) \
	    -DSCAPE_MAKE_ICONS=$(abspath $(BUILD_DIR))/tools/icons/scape_make_icons >/dev/null
	@cmake --build $(WIN_DIR) -j $(JOBS)

windows-dist: windows
	@cmake --build $(WIN_DIR) --target windows-dist

# The Windows tree's test programs (and the zip, which they check), which
# the native tree's tests run under Wine.
windows-test-build: windows-dist
	@cmake --build $(WIN_DIR) -j $(JOBS) --target scape_windows_test_suite

# The quick loop while working on the code: the unit and whole-run tests on
# the scripted host, the tree's own rules and the README's pictures (the
# programs flown without a window), in the native tree only (no window,
# browser, sanitizer or package).
check: setup-check configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target scape_tests scape_window_tests juliascape mandelscape
	@ctest --test-dir $(BUILD_DIR) -L check -j $(JOBS) --output-on-failure

# The whole suite, the tests that need a display and the browser included,
# under a private X server; then the sanitized suite. The package's tests
# make a package of their own. JOBS tests at once, the timed and heavy ones
# alone.
test: setup-tests test-build sanitize-build web-dist windows-test-build
	@JOBS=$(JOBS) ./scripts/run_tests.sh $(BUILD_DIR) $(SANITIZE_DIR)

bench: setup-bench configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target scape_bench
	./$(BUILD_DIR)/bench/scape_bench

# Measures this machine and rewrites the figures of docs/performance.md.
performance: setup-performance build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target scape_bench
	./scripts/measure_performance.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(WEB_DIR) $(WIN_DIR) $(DEB_DIR)
