# Convenience wrapper around CMake. `make test` builds everything and runs
# every test; `make demo` exports the bundled sample BIOS image.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all configure test demo sanitize bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	./$(BUILD)/kesta -ba $(BUILD)/VGABIOS.TXT $(BUILD)/VGABIOS.BIN
	@echo
	@echo "The data file is $(BUILD)/VGABIOS.TXT"

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=$(BUILD)-sanitize CMAKE_FLAGS="-DKESTA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Export and import figures beside xxd and cat (bench/run --help); RUNS=n for more rounds.
RUNS ?= 7
bench: all
	python3 bench/run --build $(BUILD) --runs $(RUNS)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize
