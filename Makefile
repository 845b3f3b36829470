# The two commands of the README: `make run` and `make test`. Each first
# installs whatever Debian packages are missing, then builds.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
WERROR ?= OFF
JOBS ?= $(shell nproc)

.PHONY: all setup configure build sanitize-build run mandelscape test bench clean

all: build

setup:
	@./scripts/setup.sh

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

# The whole suite, the tests that need a display included, under a private
# X server; then the sanitized suite.
test: build sanitize-build
	@./scripts/run_tests.sh $(BUILD_DIR) $(SANITIZE_DIR)

bench: build
	./$(BUILD_DIR)/bench/scape_bench

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
