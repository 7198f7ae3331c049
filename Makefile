# make run  - build and play (make run ARGS='/M' passes switches)
# make test - build and run every test
# make install - build, then install ze and its manual page under PREFIX
#                (default /usr/local); DESTDIR stages the files as usual
# make bench - build and run the benchmarks; one table of figures and targets
# make static - build-static/ze: one file with no shared library, to hand out
# make deb - the Debian package, build-deb/ze_VERSION_ARCH.deb
# make fuzz - build the fuzz targets with clang and run each for FUZZ_SECONDS
# make screenshots - the README's pictures (docs/screens/*.png), taken from the
#                    real program in a pseudo-terminal; make test makes them
#                    into its build folder, leaving docs/ alone
# make cross - build-cross/ARCH/ze: the static program for each of CROSS_ARCHS,
#              each with its Debian cross compiler (cmake/toolchains/)
# make dist - build-dist/: the release files and their SHA256SUMS, the same
#             bytes from any clone of the same commit
# make web - the game as one web page, build-web/ze.html (make web-bench and
#            make web-screenshot: its figures and its picture, in Chromium)
# make windows - build-windows/ze.exe for the Windows console, cross-built with
#                mingw-w64 and linked statically (make windows-zip: in a zip)
BUILD ?= build
ARGS ?=
# One list of Debian packages per target; each target installs its own list
# through deps. Building the program needs only the first.
BUILD_PACKAGES := cmake ninja-build g++
DEB_PACKAGES := debhelper dpkg-dev lintian librsvg2-bin
# The Windows console's program and its unit tests, cross-built, run under Wine.
WINDOWS_TEST_PACKAGES := g++-mingw-w64-x86-64-posix wine wine64 googletest
TEST_PACKAGES := pkg-config libgtest-dev libvterm-dev locales groff-base clang-format strace \
  xvfb xterm mlterm screen xdotool imagemagick fonts-ipafont-gothic fonts-dejavu-core x11-utils $(DEB_PACKAGES) \
  $(WINDOWS_TEST_PACKAGES)
# The sanitizer suite is built with Clang, so that both compilers build
# everything; the README's pictures are drawn with Pillow; the package's
# AppStream metadata is validated.
TEST_PACKAGES += clang libclang-rt-14-dev python3-pil appstream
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
# UndefinedBehaviorSanitizer; any report fails the run. GCC builds the first,
# Clang the second.
ASAN_BUILD ?= build-asan
ASAN_CXX ?= clang++
# Warnings are errors here, not in a plain build.
# Then the end-to-end tests once more against the static program.
test: configure
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"
	@$(MAKE) --no-print-directory web web-test-deps
	@$(MAKE) --no-print-directory windows-test-build
	@$(MAKE) --no-print-directory cross-test-build
	@$(MAKE) --no-print-directory dist-deps
	cmake -S . -B $(BUILD) -DZE_TESTS=ON -DZE_WERROR=ON -DZE_CROSS_TESTS=ON -DZE_CROSS_BUILD=$(abspath $(CROSS_BUILD)) >/dev/null
	cmake --build $(BUILD)
	JOBS=$(JOBS) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(STATIC_BUILD) -G Ninja -DZE_STATIC=ON -DZE_TESTS=ON -DZE_WERROR=ON >/dev/null
	cmake --build $(STATIC_BUILD) --target ze ze_e2e_tests ze_xterm_test
	ctest --test-dir $(STATIC_BUILD) --output-on-failure -j $(JOBS) -L 'end_to_end|static'
	@# A compiler changed under an old cache would drop the other options.
	@grep -qsx 'CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\{0,1\}$(ASAN_CXX)' $(ASAN_BUILD)/CMakeCache.txt || rm -rf $(ASAN_BUILD)/CMakeCache.txt $(ASAN_BUILD)/CMakeFiles
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=$(ASAN_CXX) -DCMAKE_BUILD_TYPE=Debug -DZE_SANITIZE=ON -DZE_TESTS=ON -DZE_WERROR=ON >/dev/null
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(STATIC_BUILD) $(DEB_BUILD) $(WEB_BUILD) $(CROSS_BUILD) $(DIST) $(DIST_WORK) $(WINDOWS_BUILD)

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

# The static program for other processors, each from its own toolchain file
# in its own folder; the Makefile builds them side by side (make -j). make
# test adds their unit tests, run under qemu-user.
CROSS_BUILD ?= build-cross
CROSS_ARCHS := aarch64 armhf i386 riscv64 s390x
CROSS_COMPILER_aarch64 := g++-aarch64-linux-gnu
CROSS_COMPILER_armhf := g++-arm-linux-gnueabihf
CROSS_COMPILER_i386 := g++-i686-linux-gnu
CROSS_COMPILER_riscv64 := g++-riscv64-linux-gnu
CROSS_COMPILER_s390x := g++-s390x-linux-gnu
CROSS_PACKAGES := cmake ninja-build $(foreach a,$(CROSS_ARCHS),$(CROSS_COMPILER_$(a)))
CROSS_TEST_PACKAGES := qemu-user-static googletest
# make cross builds only the program; make test turns the tests on. The cores
# are shared out among the folders built at once.
CROSS_OPTIONS ?= -DZE_TESTS=OFF
CROSS_TARGETS ?= --target ze
CROSS_JOBS = $(shell echo $$(( ($(JOBS) + $(words $(CROSS_ARCHS)) - 1) / $(words $(CROSS_ARCHS)) )))
# What a cross configure adds: cross_configure ARCH FOLDER OPTIONS.
cross_configure = cmake -S . -B $(2) -G Ninja --toolchain cmake/toolchains/$(1).cmake -DZE_STATIC=ON \
  -DCMAKE_EXE_LINKER_FLAGS=-static $(3) >/dev/null
.PHONY: cross cross-deps $(addprefix cross-,$(CROSS_ARCHS))
cross: cross-deps
	@$(MAKE) --no-print-directory -j$(words $(CROSS_ARCHS)) $(addprefix cross-,$(CROSS_ARCHS))
	@sha256sum $(foreach a,$(CROSS_ARCHS),$(CROSS_BUILD)/$(a)/ze)
cross-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(CROSS_PACKAGES)"
# The cross folders with their unit tests, for make test; its ctest runs them
# under qemu-user (label cross).
.PHONY: cross-test-build
cross-test-build: cross-deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(CROSS_TEST_PACKAGES)"
	@$(MAKE) --no-print-directory -j$(words $(CROSS_ARCHS)) $(addprefix cross-,$(CROSS_ARCHS)) \
	  CROSS_OPTIONS="-DZE_TESTS=ON -DZE_WERROR=ON" CROSS_TARGETS=
$(addprefix cross-,$(CROSS_ARCHS)): cross-%:
	$(call cross_configure,$*,$(CROSS_BUILD)/$*,$(CROSS_OPTIONS))
	cmake --build $(CROSS_BUILD)/$* -j $(CROSS_JOBS) $(CROSS_TARGETS)

# The release (make dist): in DIST, the source archive from git, the static
# program for each machine, the Debian package, the web page with what a
# static host serves beside it, and SHA256SUMS over them. Built in folders of
# its own (DIST_WORK), with the time taken from the commit and the folders
# mapped out of every file, so that any clone of the same commit gives the
# same bytes (tests/dist/check_reproducible.sh holds it).
VERSION := $(shell sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' packaging/debian/changelog)
DIST ?= build-dist
DIST_WORK ?= build-dist.work
DIST_PACKAGES := git gzip tar coreutils
DIST_EPOCH = $(shell git log -1 --format=%ct)
DIST_FLAGS = -ffile-prefix-map=$(CURDIR)/=
DIST_ENV = SOURCE_DATE_EPOCH=$(DIST_EPOCH) TZ=UTC LC_ALL=C.UTF-8
# Sorted members, one owner, the commit's time, no name or time in the gzip
# header: tar_gz FOLDER NAME OUT.
dist_tar_gz = tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@$(DIST_EPOCH) \
  --mode=u+rw,go=rX --format=gnu -C $(1) -cf - $(2) | gzip -9n > $(3)
# What of the web build a static host serves: the page and, where the build
# writes them, its index page, web app manifest, service worker and icons.
WEB_HOST_FILES := ze.html index.html ze.webmanifest sw.js ze.svg ze-192.png ze-512.png
DIST_PARTS := dist-source dist-linux-x86_64 $(addprefix dist-linux-,$(CROSS_ARCHS)) dist-deb dist-web \
  dist-windows
.PHONY: dist dist-deps $(DIST_PARTS)
dist: dist-deps
	@git diff --quiet HEAD 2>/dev/null || echo "warning: uncommitted changes; the source archive is of HEAD"
	rm -rf $(DIST) && mkdir -p $(DIST)
	@$(DIST_ENV) $(MAKE) --no-print-directory -j$(words $(DIST_PARTS)) $(DIST_PARTS) \
	  CROSS_JOBS=$(CROSS_JOBS) DIST_EPOCH=$(DIST_EPOCH)
	@if [ -f LICENSE ]; then cp LICENSE $(DIST)/LICENSE; fi
	cd $(DIST) && LC_ALL=C sha256sum $$(LC_ALL=C ls | grep -v '^SHA256SUMS$$') > SHA256SUMS
	@cat $(DIST)/SHA256SUMS
dist-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(BUILD_PACKAGES) $(CROSS_PACKAGES) $(DEB_PACKAGES) $(DIST_PACKAGES) $(WINDOWS_PACKAGES) $(WINDOWS_ZIP_PACKAGES)"
dist-source:
	git archive --format=tar --prefix=ze-$(VERSION)/ HEAD | gzip -9n > $(DIST)/ze-$(VERSION).tar.gz
dist-linux-x86_64:
	$(DIST_ENV) cmake -S . -B $(DIST_WORK)/x86_64 -G Ninja -DZE_STATIC=ON -DZE_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$(DIST_FLAGS)" >/dev/null
	$(DIST_ENV) cmake --build $(DIST_WORK)/x86_64 -j $(CROSS_JOBS) --target ze
	cp $(DIST_WORK)/x86_64/ze $(DIST)/ze-$(VERSION)-linux-x86_64
$(addprefix dist-linux-,$(CROSS_ARCHS)): dist-linux-%:
	$(DIST_ENV) $(call cross_configure,$*,$(DIST_WORK)/$*,-DZE_TESTS=OFF -DCMAKE_CXX_FLAGS="$(DIST_FLAGS)")
	$(DIST_ENV) cmake --build $(DIST_WORK)/$* -j $(CROSS_JOBS) --target ze
	cp $(DIST_WORK)/$*/ze $(DIST)/ze-$(VERSION)-linux-$*
dist-deb:
	$(DIST_ENV) DEB_BUILD_OPTIONS=parallel=$(CROSS_JOBS) packaging/build_deb.sh $(DIST_WORK)/deb >/dev/null
	cp $(DIST_WORK)/deb/ze_$(VERSION)_*.deb $(DIST)/
dist-web:
	@$(MAKE) --no-print-directory web WEB_BUILD=$(DIST_WORK)/web WEB_CMAKE_FLAGS="-DCMAKE_CXX_FLAGS=$(DIST_FLAGS)" >/dev/null
	rm -rf $(DIST_WORK)/web-host && mkdir -p $(DIST_WORK)/web-host/ze-$(VERSION)-web
	for f in $(WEB_HOST_FILES); do \
	  if [ -f $(DIST_WORK)/web/$$f ]; then cp $(DIST_WORK)/web/$$f $(DIST_WORK)/web-host/ze-$(VERSION)-web/ || exit 1; fi; \
	done
	@if [ -f LICENSE ]; then cp LICENSE $(DIST_WORK)/web-host/ze-$(VERSION)-web/; fi
	$(call dist_tar_gz,$(DIST_WORK)/web-host,ze-$(VERSION)-web,$(DIST)/ze-$(VERSION)-web.tar.gz)
dist-windows:
	$(DIST_ENV) cmake -S . -B $(DIST_WORK)/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw64.cmake \
	  -DCMAKE_CXX_FLAGS="$(DIST_FLAGS)" >/dev/null
	$(DIST_ENV) cmake --build $(DIST_WORK)/windows -j $(CROSS_JOBS) --target ze
	$(DIST_ENV) packaging/windows_zip.sh $(DIST_WORK)/windows >/dev/null
	cp $(DIST_WORK)/windows/ze-$(VERSION)-windows-x86_64.zip $(DIST)/

# The capture tool is the end-to-end harness: it comes with the tests.
SCREENSHOT_PACKAGES := pkg-config libgtest-dev libvterm-dev python3-pil fonts-ipafont-gothic
.PHONY: screenshots
screenshots: configure
	@$(MAKE) --no-print-directory deps PACKAGES="$(SCREENSHOT_PACKAGES)"
	cmake -S . -B $(BUILD) -DZE_TESTS=ON >/dev/null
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
WEB_PACKAGES := cmake ninja-build emscripten node-acorn python3-fonttools python3-brotli fonts-ipafont-gothic librsvg2-bin \
  $(if $(shell command -v npm 2>/dev/null),,npm)
WEB_ENV := NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
.PHONY: web node-modules
web: node-modules
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_PACKAGES)"
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DZE_TESTS=OFF $(WEB_CMAKE_FLAGS) >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD)
	@ls -l $(WEB_BUILD)/ze.html
# The browsers the page's tests play it in (tests/web/engines.mjs): Chromium
# and Firefox ESR driven by puppeteer-core from package-lock.json, WebKitGTK
# by its WebDriver under Xvfb.
WEB_TEST_PACKAGES := chromium firefox-esr webkit2gtk-driver xvfb
.PHONY: web-test-deps
web-test-deps: node-modules
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_TEST_PACKAGES)"
# The page's figures in Chromium (bench/web_bench.mjs), and the README's
# picture of it (docs/screens/web.png).
.PHONY: web-bench web-screenshot
# The Unix build's pause is measured beside the page's.
web-bench: web web-test-deps configure
	cmake --build $(BUILD) --target ze
	node bench/web_bench.mjs $(WEB_BUILD)/ze.html --native $(BUILD)/ze
web-screenshot: web web-test-deps
	node tools/screenshots/web_screenshot.mjs $(WEB_BUILD)/ze.html docs/screens/web.png
# npm ci only when the lockfile changed since the last install.
node-modules:
	@$(MAKE) --no-print-directory deps PACKAGES="$(if $(shell command -v npm 2>/dev/null),,npm)"
	@if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then \
	  npm ci --no-audit --no-fund; fi

# The Windows console's program, build-windows/ze.exe: cross-built with the
# mingw-w64 compiler of POSIX threads (cmake/toolchains/mingw64.cmake) and
# linked statically, so that it needs no DLL beyond Windows' own. make test
# builds its unit tests too and runs both under Wine (tests/windows/).
WINDOWS_BUILD ?= build-windows
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix
WINDOWS_CMAKE := cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw64.cmake
.PHONY: windows windows-test-build windows-zip
windows: | deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(WINDOWS_PACKAGES)"
	$(WINDOWS_CMAKE) >/dev/null
	cmake --build $(WINDOWS_BUILD) --target ze
	@sha256sum $(WINDOWS_BUILD)/ze.exe
windows-test-build:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WINDOWS_PACKAGES) $(WINDOWS_TEST_PACKAGES)"
	$(WINDOWS_CMAKE) -DZE_TESTS=ON -DZE_WERROR=ON >/dev/null
	cmake --build $(WINDOWS_BUILD) --target ze ze_tests
# build-windows/ze-VERSION-windows-x86_64.zip: ze.exe, the README and the
# licence (where there is one), the same bytes from the same commit: sorted,
# no extra fields, every file dated at the commit (SOURCE_DATE_EPOCH).
WINDOWS_ZIP_PACKAGES := zip
windows-zip: windows
	@$(MAKE) --no-print-directory deps PACKAGES="$(WINDOWS_ZIP_PACKAGES)"
	packaging/windows_zip.sh $(WINDOWS_BUILD)
