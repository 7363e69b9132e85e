# Convenience wrapper around CMake. `make test` builds everything and runs
# every test; `make demo` builds only the program and the sample BIOS image
# and exports that image.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# Flags every build of this make takes as well; CI sets
# -DCMAKE_COMPILE_WARNING_AS_ERROR=ON here.
CI_FLAGS ?=

# make install: the programs, their manual pages and the package's documents
# under PREFIX (bin, share/man/man1, share/doc/kesta), below DESTDIR if set.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all configure test demo sanitize bench clean install

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) $(CI_FLAGS) $(CMAKE_FLAGS)

test: all
	@if ! grep -q '^KESTA_TESTS_BUILT:INTERNAL=ON' $(BUILD)/CMakeCache.txt; then \
	    echo "make test: the tests need GoogleTest, and CMake did not find it."; \
	    echo "Install it (sudo apt-get install libgtest-dev), then run make test again."; \
	    exit 1; \
	fi
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target kesta sample_bios
	$(abspath $(BUILD))/kesta -ba $(BUILD)/VGABIOS.TXT $(BUILD)/VGABIOS.BIN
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
