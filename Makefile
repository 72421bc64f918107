# qmnkeys: `make run` starts the program, `make test` runs every test.
# Both first install the Debian packages they need when they are missing;
# QMN_SKIP_DEPS=1 skips that check for packages installed by other means.

# cmake's own make runs below this one: its directory lines are noise.
MAKEFLAGS += --no-print-directory

BUILD_DIR ?= build
# The program users run is optimised; the sanitizer build keeps every check.
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
CMAKE_FLAGS += -DQMN_WERROR=ON
ifeq ($(SANITIZE),1)
  BUILD_DIR := build-sanitize
  BUILD_TYPE := Debug
  CMAKE_FLAGS += -DQMN_SANITIZE=ON
endif
ifeq ($(CLANG),1)
  BUILD_DIR := build-clang
  CMAKE_FLAGS += -DCMAKE_CXX_COMPILER=clang++
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# What building and running the program takes; the tests take more.
PACKAGES := cmake make g++ pkg-config libncurses-dev libxkbcommon-dev libxkbcommon-x11-dev \
  libxcb1-dev xkb-data
ifeq ($(CLANG),1)
  PACKAGES += clang
endif
# The keyboard-layout test runs real terminals on a virtual X server; python3
# checks that the compiled DOS layouts are what their measured tables make.
TEST_PACKAGES := libgtest-dev libvterm-dev xvfb x11-xkb-utils xdotool xterm kitty python3
# The tests are built once their packages are there (make test brings them),
# so a build for running or installing needs none of them.
TESTS = $(shell ./tools/install-deps --check $(TEST_PACKAGES) && echo ON || echo OFF)
test: PACKAGES += $(TEST_PACKAGES)
test: TESTS = ON
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The Windows console build: cross-compiled with MinGW-w64, tested under wine
# on a virtual display.
WINDOWS_DIR := build-windows
WINDOWS_PACKAGES := cmake make g++-mingw-w64-x86-64-posix googletest
WINE_PACKAGES := wine wine64 xvfb xdotool
# dpkg-shlibdeps finds the package's library dependencies; CPack asks file
# which files are programs.
PACKAGE_PACKAGES := dpkg-dev file
# make install PREFIX=...; DESTDIR is honoured as well.
PREFIX ?= /usr/local
# make run edits QMN.CFG here, which make clean keeps; ARGS=~/dos/QM edits
# that one instead (ARGS are the program's arguments).
ARGS ?= QMN.CFG
FUZZ_SECONDS ?= 30
# The decoder holds at most max_pending_bytes (4096) of an unfinished sequence
# and drops a longer one. Its fuzz input spends one control byte on every 31
# bytes of terminal input, so 4230 bytes are the least that can go past that
# limit; libFuzzer's default of 4096 never reaches the drop.
DECODER_FUZZ_MAX_LEN ?= 4352
# A key list's line may be 4096 bytes; one byte more, after the fuzzer's own
# first byte, is the shortest input the reader refuses for its length.
KEY_LIST_FUZZ_MAX_LEN ?= 4352

.PHONY: all deps configure build test run install uninstall package fuzz bench clean format \
  format-check check-layers windows test-windows test-vt web serve-web test-web bench-web

all: build

# Installs only what is missing, and says what it installs.
deps:
	@./tools/install-deps $(PACKAGES)

# $(call configure_dir,DIR,CMAKE ARGUMENTS): configures DIR again whenever the
# arguments (build type, flags) differ from the last time.
define configure_dir
	@if [ "$$(cat $(1)/.qmn-configuration 2>/dev/null)" != "$(strip $(2))" ]; then \
	  echo cmake -S . -B $(1) $(strip $(2)); \
	  cmake -S . -B $(1) $(2) && echo "$(strip $(2))" > $(1)/.qmn-configuration; \
	fi
endef

configure: deps
	$(call configure_dir,$(BUILD_DIR),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQMN_TESTS=$(TESTS) \
	  $(CMAKE_FLAGS))

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Statuses 1 (Ctrl-Break) and 2 (Esc) are the user's choice, not a failure.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target qmnkeys
	@echo ./$(BUILD_DIR)/qmnkeys $(ARGS); ./$(BUILD_DIR)/qmnkeys $(ARGS); status=$$?; \
	  [ $$status -le 2 ] || exit $$status

# The program, keyview, the man pages and the docs under PREFIX; uninstall
# takes away what the last install put, from its record in the build directory.
install: build
	@./tools/install-files $(BUILD_DIR) $(PREFIX) $(BUILD_DIR)/installed.txt

uninstall:
	@./tools/install-files --uninstall $(BUILD_DIR)/installed.txt

# A Debian package, build/qmnkeys_<version>_<arch>.deb, for apt install.
package: build
	@./tools/install-deps $(PACKAGE_PACKAGES)
	cd $(BUILD_DIR) && cpack -G DEB

bench: build
	@for b in $(BUILD_DIR)/bench_*; do echo "== $$b"; $$b || exit 1; done

# Optimised, as libFuzzer wants it: at -O0 they ran less than half as many inputs. Each
# run's log is kept in build-fuzz/; it is shown whole when the fuzzer fails, and
# its final figures otherwise.
fuzz:
	@./tools/install-deps $(PACKAGES) $(TEST_PACKAGES) $(FUZZ_PACKAGES)
	$(call configure_dir,build-fuzz,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMN_FUZZ=ON \
	  -DQMN_WERROR=ON -DCMAKE_CXX_COMPILER=clang++)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	@for f in build-fuzz/*_fuzzer; do \
	  [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); \
	  echo "== $$f for $(FUZZ_SECONDS) s"; \
	  mkdir -p build-fuzz/corpus/$$name; \
	  seeds=; \
	  case $$name in \
	    decoder_fuzzer) opts="-max_len=$(DECODER_FUZZ_MAX_LEN) -dict=fuzz/decoder.dict" ;; \
	    key_list_fuzzer) opts="-max_len=$(KEY_LIST_FUZZ_MAX_LEN) -dict=fuzz/key_list.dict"; \
	      seeds=fuzz/seeds/key_list ;; \
	    *) opts= ;; \
	  esac; \
	  if ! $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$opts \
	      build-fuzz/corpus/$$name $$seeds > build-fuzz/$$name.log 2>&1; then \
	    cat build-fuzz/$$name.log; exit 1; \
	  fi; \
	  grep -E '^(stat::|Done )' build-fuzz/$$name.log; \
	done
	@echo "== executions a second"
	@for f in build-fuzz/*_fuzzer; do \
	  [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); \
	  printf '%-16s %s\n' $$name \
	    "$$(sed -n 's/^stat::average_exec_per_sec: *//p' build-fuzz/$$name.log)"; \
	done

# build-windows/qmnkeys.exe and qmnkeys-keyview.exe, static: nothing else to ship.
windows:
	@./tools/install-deps $(WINDOWS_PACKAGES)
	$(call configure_dir,$(WINDOWS_DIR),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQMN_WERROR=ON)
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# The portable tests and the console end-to-end test, under wine.
test-windows: windows
	@./tools/install-deps $(WINE_PACKAGES)
	./tools/wine-ctest $(WINDOWS_DIR) $(JOBS)

# The Linux virtual console in a QEMU machine (TCG): the keystroke set typed
# as real PS/2 scan codes (every VT_EVERY-th one; 1 is all 303, ~9 min), kill -9
# in raw mode, and a German console keymap with its DOS words (VT_GERMAN=0
# leaves that out). VT_IMAGE is where the machine's kernel and initramfs go.
VT_PACKAGES := qemu-system-x86 linux-image-amd64 busybox-static kbd console-setup cpio gcc \
  python3
VT_EVERY ?= 1
VT_GERMAN ?= 1
VT_IMAGE ?= $(BUILD_DIR)/vt-image
test-vt: build
	@./tools/install-deps $(VT_PACKAGES)
	QMN_BUILD=$(CURDIR)/$(BUILD_DIR) tests/vt-e2e/build-image.sh $(CURDIR)/$(VT_IMAGE)
	QMN_VT_LOGS=$(CURDIR)/$(BUILD_DIR)/vt-logs tests/vt-e2e/run.py $(VT_IMAGE) kill
	QMN_VT_LOGS=$(CURDIR)/$(BUILD_DIR)/vt-logs tests/vt-e2e/run.py $(VT_IMAGE) keys $(VT_EVERY)
	@if [ "$(VT_GERMAN)" != 0 ]; then \
	  echo QMN_VT_LOGS=$(CURDIR)/$(BUILD_DIR)/vt-logs tests/vt-e2e/run.py $(VT_IMAGE) german; \
	  QMN_VT_LOGS=$(CURDIR)/$(BUILD_DIR)/vt-logs tests/vt-e2e/run.py $(VT_IMAGE) german; \
	fi

# The web page: build-web/qmnkeys.html, one file with the program compiled by
# Debian's Emscripten, that works opened from disk or from any static host;
# keylog.html is the key logger in the same page, for the tests.
# Optimised for size: the page is downloaded. Debian's Emscripten runs its
# JavaScript tools with node, which finds Debian's node modules only where
# NODE_PATH names them when node comes from elsewhere.
WEB_DIR := build-web
WEB_PACKAGES := emscripten cmake make python3
WEB_NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
PORT ?= 8080
web:
	@./tools/install-deps $(WEB_PACKAGES)
	$(call configure_dir,$(WEB_DIR),-DCMAKE_BUILD_TYPE=MinSizeRel -DQMN_WERROR=ON \
	  -DCMAKE_TOOLCHAIN_FILE=$$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake)
	NODE_PATH=$(WEB_NODE_PATH) cmake --build $(WEB_DIR) -j $(JOBS) --target qmnkeys qmnkeys-keylog
	./tools/assemble-web-page ui/console/web/page $(WEB_DIR)/qmnkeys.js $(WEB_DIR)/qmnkeys.html
	./tools/assemble-web-page ui/console/web/page $(WEB_DIR)/qmnkeys-keylog.js $(WEB_DIR)/keylog.html
	@echo "$(WEB_DIR)/qmnkeys.html: $$(wc -c < $(WEB_DIR)/qmnkeys.html) bytes," \
	  "$$(gzip -9c $(WEB_DIR)/qmnkeys.html | wc -c) compressed"

# http://127.0.0.1:$(PORT)/qmnkeys.html, until Ctrl-C.
serve-web: web
	@echo "http://127.0.0.1:$(PORT)/qmnkeys.html"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_DIR) $(PORT)

# The page in Debian's Chromium, driven by playwright-core.
test-web: web
	./tests/web-e2e/run $(CURDIR)/$(WEB_DIR)

# Its size, first frame and idle CPU in headless Chromium.
bench-web: web
	./bench/web/run $(CURDIR)/$(WEB_DIR)

check-layers:
	@./tools/check-layers

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	@./tools/install-deps clang-format
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-sanitize build-clang build-fuzz $(WINDOWS_DIR) $(WEB_DIR)
