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

.PHONY: all configure test demo sanitize bench clean install web web-serve web-test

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
# The report is also written to docs/performance.md.
RUNS ?= 7
bench: all
	python3 bench/run --build $(BUILD) --runs $(RUNS) --doc docs/performance.md

# The browser page in build-web/, built with Debian's emscripten (apt-get install
# emscripten), whose tools find their Node.js modules through NODE_PATH.
WEB_BUILD ?= build-web-cmake
WEB_PORT ?= 8000
export NODE_PATH := $(if $(NODE_PATH),$(NODE_PATH):)/usr/share/nodejs:/usr/lib/nodejs
web:
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release $(CI_FLAGS) \
	    -DKESTA_WEB_OUTPUT=$(abspath build-web) > /dev/null
	cmake --build $(WEB_BUILD) -j $(JOBS) --target kesta_web
	@echo "The page is build-web/index.html: make web-serve, or put build-web/ on any static host."

# Serves build-web/ on this machine only, for trying the page.
web-serve: web
	@echo "Open http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C ends it)"
	python3 web/serve.py --directory build-web --port $(WEB_PORT)

# The page in headless Chromium against the programs of $(BUILD).
web-test: web all
	python3 web/tests/page_test.py --page build-web --build $(BUILD) --shots $(WEB_BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(WEB_BUILD) build-web
