# make run  - build and play (make run ARGS='/M' passes switches)
# make test - build and run every test
# make install - build, then install ze and its manual page under PREFIX
#                (default /usr/local); DESTDIR stages the files as usual
# make bench - build and run the benchmarks; one table of figures and targets
# make static - build-static/ze: one file with no shared library, to hand out
# make deb - the Debian package, build-deb/ze_VERSION_ARCH.deb
# make fuzz - build the fuzz targets with clang and run each for FUZZ_SECONDS
# make screenshots - the README's pictures (docs/screens/*.png), taken from the
#                    real program in a pseudo-terminal; not part of make test
# make web - the game as one web page, build-web/ze.html (make web-bench and
#            make web-screenshot: its figures and its picture, in Chromium)
BUILD ?= build
ARGS ?=
# One list of Debian packages per target; each target installs its own list
# through deps. Building the program needs only the first.
BUILD_PACKAGES := cmake ninja-build g++
DEB_PACKAGES := debhelper dpkg-dev lintian librsvg2-bin
TEST_PACKAGES := pkg-config libgtest-dev libvterm-dev locales groff-base clang-format strace \
  xvfb xterm mlterm xdotool imagemagick fonts-ipafont-gothic fonts-dejavu-core x11-utils $(DEB_PACKAGES)
PACKAGES := $(BUILD_PACKAGES)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test deps configure build clean static deb

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	  else \
	    echo "Missing packages. Run:  sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi

# Configured first without the tests, which need packages of their own; make
# test turns them on.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DZE_TESTS=OFF

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD)

# Only the program: the tests are built by make test.
run: configure
	cmake --build $(BUILD) --target ze
	$(BUILD)/ze $(ARGS)

# The whole suite, then the whole suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run.
ASAN_BUILD ?= build-asan
# Warnings are errors here, not in a plain build.
# Then the end-to-end tests once more against the static program.
test: configure
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"
	@$(MAKE) --no-print-directory web web-test-deps
	cmake -S . -B $(BUILD) -DZE_TESTS=ON -DZE_WERROR=ON >/dev/null
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(STATIC_BUILD) -G Ninja -DZE_STATIC=ON -DZE_TESTS=ON -DZE_WERROR=ON >/dev/null
	cmake --build $(STATIC_BUILD) --target ze ze_e2e_tests ze_xterm_test
	ctest --test-dir $(STATIC_BUILD) --output-on-failure -j $(JOBS) -L 'end_to_end|static'
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZE_SANITIZE=ON -DZE_TESTS=ON -DZE_WERROR=ON >/dev/null
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(STATIC_BUILD) $(DEB_BUILD) $(WEB_BUILD)

PREFIX ?= /usr/local
.PHONY: install
install: configure
	cmake --build $(BUILD) --target ze
	cmake --install $(BUILD) --prefix $(PREFIX)

# The benchmarks measure the default (shipped) build type in a directory of
# their own, so that they never share objects with a test build.
BENCH_BUILD ?= build-bench
# callgrind counts the instructions to the first screen.
BENCH_PACKAGES := valgrind
.PHONY: bench
bench: | deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DZE_BENCH=ON -DZE_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) --target ze_bench
	cmake -S . -B $(STATIC_BUILD) -G Ninja -DZE_STATIC=ON -DZE_TESTS=OFF >/dev/null
	cmake --build $(STATIC_BUILD) --target ze
	bench/run.sh $(BENCH_BUILD) --static=$(STATIC_BUILD)/ze

# One file, no shared library: it runs on any x86-64 Linux, glibc or musl.
STATIC_BUILD ?= build-static
static: | deps
	cmake -S . -B $(STATIC_BUILD) -G Ninja -DZE_STATIC=ON -DZE_TESTS=OFF >/dev/null
	cmake --build $(STATIC_BUILD) --target ze
	@sha256sum $(STATIC_BUILD)/ze

# The Debian package, built by debhelper from a copy of the sources.
DEB_BUILD ?= build-deb
deb: | deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(DEB_PACKAGES)"
	packaging/build_deb.sh $(DEB_BUILD)
	lintian --fail-on error,warning $(DEB_BUILD)/ze_*.deb
	@ls $(DEB_BUILD)/ze_*.deb

SCREENSHOT_PACKAGES := python3-pil fonts-ipafont-gothic
.PHONY: screenshots
screenshots: configure
	@$(MAKE) --no-print-directory deps PACKAGES="$(SCREENSHOT_PACKAGES)"
	cmake --build $(BUILD) --target ze_screenshots
	tools/screenshots/make_screenshots.sh $(BUILD) docs/screens

# The libFuzzer targets (fuzz/), built with clang and both sanitizers in a
# directory of their own and run for FUZZ_SECONDS each; a failing input is
# written to $(FUZZ_BUILD)/fuzz/failures/. make test replays fuzz/corpus/.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PACKAGES := clang libclang-rt-14-dev
.PHONY: fuzz
fuzz: | deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZE_SANITIZE=ON -DZE_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	cmake --build $(FUZZ_BUILD) --target ze_fuzzers
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The game as one web page, build-web/ze.html (emscripten with Asyncify,
# xterm.js from package-lock.json, a subset of IPA Gothic). Debian's
# emscripten needs its node-acorn, found through NODE_PATH when the node on
# PATH is not Debian's own.
WEB_BUILD ?= build-web
WEB_PACKAGES := cmake ninja-build emscripten node-acorn python3-fonttools python3-brotli fonts-ipafont-gothic \
  $(if $(shell command -v npm 2>/dev/null),,npm)
WEB_ENV := NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
.PHONY: web node-modules
web: node-modules
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_PACKAGES)"
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DZE_TESTS=OFF >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD)
	@ls -l $(WEB_BUILD)/ze.html
# The browser the page's test plays it in (tests/web/), driven by
# puppeteer-core from package-lock.json.
WEB_TEST_PACKAGES := chromium
.PHONY: web-test-deps
web-test-deps: node-modules
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_TEST_PACKAGES)"
# The page's figures in Chromium (bench/web_bench.mjs), and the README's
# picture of it (docs/screens/web.png).
.PHONY: web-bench web-screenshot
web-bench: web web-test-deps
	node bench/web_bench.mjs $(WEB_BUILD)/ze.html
web-screenshot: web web-test-deps
	node tools/screenshots/web_screenshot.mjs $(WEB_BUILD)/ze.html docs/screens/web.png
# npm ci only when the lockfile changed since the last install.
node-modules:
	@$(MAKE) --no-print-directory deps PACKAGES="$(if $(shell command -v npm 2>/dev/null),,npm)"
	@if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then \
	  npm ci --no-audit --no-fund; fi
