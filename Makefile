# The two commands of the README: `make run` and `make test`. Each first
# installs whatever Debian packages are missing, then builds.
BUILD_DIR ?= build
WERROR ?= OFF
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run mandelscape test bench clean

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

# The whole suite, the tests that need a display included, under a private
# X server.
test: build
	@./scripts/run_tests.sh $(BUILD_DIR)

bench: build
	./$(BUILD_DIR)/bench/scape_bench

clean:
	rm -rf $(BUILD_DIR)
