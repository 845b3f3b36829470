# The two commands of the README: `make run` and `make test`. Each first
# installs whatever Debian packages are missing, then builds.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
WEB_DIR ?= build-web
WERROR ?= OFF
JOBS ?= $(shell nproc)

.PHONY: all setup setup-tests configure build sanitize-build web serve-web run mandelscape test bench performance clean

all: build

setup:
	@./scripts/setup.sh

setup-tests:
	@./scripts/setup.sh --tests

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DSCAPE_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/juliascape

mandelscape: build
	./$(BUILD_DIR)/mandelscape

# The unit, whole-run and soak tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a tree of their own.
sanitize-build: configure
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCAPE_WERROR=$(WERROR) \
	    -DSCAPE_SANITIZE=ON -DSCAPE_E2E=OFF -DSCAPE_BENCH=OFF -DSCAPE_SOAK_FRAMES=100000 >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)

# The two programs for the browser, with emscripten, in a tree of their own;
# serve-web shows them at http://127.0.0.1:8080/.
web: setup-tests
	@emcmake cmake -S . -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=Release -DSCAPE_WERROR=$(WERROR) >/dev/null
	@cmake --build $(WEB_DIR) -j $(JOBS)

serve-web: web
	python3 -m http.server 8080 --bind 127.0.0.1 --directory $(WEB_DIR)

# The whole suite, the tests that need a display and the browser included,
# under a private X server; then the sanitized suite.
test: setup-tests build sanitize-build web
	@./scripts/run_tests.sh $(BUILD_DIR) $(SANITIZE_DIR)

bench: build
	./$(BUILD_DIR)/bench/scape_bench

# Measures this machine and rewrites the figures of docs/performance.md.
performance: setup-tests build
	./scripts/measure_performance.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(WEB_DIR)
