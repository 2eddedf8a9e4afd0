# Two commands on a fresh Debian 12 machine: `make run` and `make test`.
# `make help` lists the rest.
BUILD      ?= build
FUZZ_BUILD ?= $(BUILD)-fuzz
SANITIZE_BUILD := $(BUILD)-sanitize
TSAN_BUILD := $(BUILD)-tsan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
PYTHON     := /usr/bin/python3

BUILD_PACKAGES := cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev \
                  fonts-dejavu-core qt6-translations-l10n dpkg-dev file
TEST_PACKAGES  := xvfb xauth xdotool xclip openbox wmctrl x11-utils x11-xserver-utils python3 \
                  dbus-daemon at-spi2-core python3-pyatspi locales acl \
                  fonts-wqy-microhei fonts-lohit-deva fonts-tlwg-garuda-ttf fonts-noto-color-emoji \
                  imagemagick desktop-file-utils appstream groff-base lintian \
                  clang libclang-rt-14-dev clang-format

.DEFAULT_GOAL := all
.PHONY: all help run build deps test-deps test test-sanitized test-tsan install uninstall deb \
        bench bench-peers fuzz fuzz-smoke soak clean

all: build
	@echo "built: $(BUILD)/pero (make run starts it)"

help:
	@echo "make               build the program into $(BUILD)/pero"
	@echo "make run           install what the build needs, build and start the editor"
	@echo "make test          install the test tools, build, run every test; ends with one"
	@echo "                   line 'total: N passed, N failed, N skipped'"
	@echo "make test-sanitized  the unit tests under AddressSanitizer and UBSan"
	@echo "make test-tsan     the tests of the code that runs on several threads, under"
	@echo "                   ThreadSanitizer, in $(TSAN_BUILD)/"
	@echo "make fuzz          every fuzz target for FUZZ_SECONDS (60) each; fuzz-smoke: 5 s"
	@echo "make soak          random input in the real window for SOAK_SECONDS (300); SEED=n"
	@echo "make bench         the benchmark suite"
	@echo "make bench-peers   the long lines and files beside seven peer editors (installs them)"
	@echo "make install       into PREFIX ($(PREFIX)), through sudo when it is not writable;"
	@echo "                   DESTDIR stages it elsewhere"
	@echo "make uninstall     removes what make install put into DESTDIR/PREFIX"
	@echo "make deb           a Debian package in $(BUILD)/"
	@echo "make clean         removes $(BUILD)/, $(SANITIZE_BUILD)/, $(TSAN_BUILD)/ and $(FUZZ_BUILD)/"

# Installs only what is missing, with one `apt-get update` before it; when
# that fails, one line says what to do instead.
define apt_install
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	    | grep -q 'install ok installed' || echo $$p; done); \
	missing=$$(echo $$missing); \
	if [ -n "$$missing" ]; then \
	    echo "installing: $$missing"; \
	    if [ -n "$(SUDO)" ] && ! command -v sudo >/dev/null; then \
	        echo "make: sudo is missing; as root run: apt-get install $$missing" >&2; exit 1; \
	    fi; \
	    { $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	      $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
	          --no-install-recommends $$missing; } || \
	    { echo "make: could not install $$missing; install them as root" \
	           "(apt-get install $$missing), then run make again" >&2; exit 1; }; \
	fi
endef

deps:
	$(call apt_install,$(BUILD_PACKAGES))

test-deps: deps
	$(call apt_install,$(TEST_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/pero

# Every stage runs even when one before it failed; the summary counts them all
# and fails when any did.
test: test-deps build
	@rm -f $(BUILD)/Testing/Temporary/LastTest.log \
	    $(SANITIZE_BUILD)/Testing/Temporary/LastTest.log \
	    $(TSAN_BUILD)/Testing/Temporary/LastTest.log $(FUZZ_BUILD)/fuzz_*.log
	-cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	-$(MAKE) --no-print-directory test-sanitized
	-$(MAKE) --no-print-directory test-tsan
	-$(MAKE) --no-print-directory fuzz-smoke
	@$(PYTHON) tests/summary.py --ctest $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) \
	    --fuzz $(FUZZ_TARGETS:%=$(FUZZ_BUILD)/fuzz_%.log)

# Unit and widget tests once more under AddressSanitizer and UBSan.
test-sanitized: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPERO_SANITIZE=ON \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Indexing, line-break counting and parallel reads under ThreadSanitizer: only
# the tests of that code are built (tests/CMakeLists.txt names them), and
# their environment carries its options.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPERO_TSAN=ON \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target threaded_tests
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L threads

# Through sudo only when DESTDIR/PREFIX (or the folder it will be made in) is
# not writable; DESTDIR is handed on by `env`, as sudo drops the environment.
# Nothing is made on the live system when DESTDIR is set.
define as_owner_of
	target="$(DESTDIR)$(PREFIX)"; \
	while [ ! -e "$$target" ]; do target=$$(dirname "$$target"); done; \
	if [ -w "$$target" ]; then as=; else as="$(SUDO)"; fi
endef

install: build
	@$(as_owner_of); \
	$$as env DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" && \
	$$as rm -f $(BUILD)/install_manifest.txt

# Removes the files that an install of this build puts there, found by
# installing it into a scratch folder first, and the folders of Pero's own.
uninstall: build
	@$(as_owner_of); \
	scratch=$$(mktemp -d) && \
	DESTDIR="$$scratch" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null && \
	rm -f $(BUILD)/install_manifest.txt && \
	(cd "$$scratch" && find . ! -type d) | sed 's|^\.||' | while read -r file; do \
	    [ -e "$(DESTDIR)$$file" ] || [ -L "$(DESTDIR)$$file" ] || continue; \
	    echo "-- Removing: $(DESTDIR)$$file"; \
	    $$as rm -f "$(DESTDIR)$$file"; \
	done; \
	(cd "$$scratch" && find . -depth -type d -name pero) | sed 's|^\.||' | while read -r dir; do \
	    [ ! -d "$(DESTDIR)$$dir" ] || $$as rmdir "$(DESTDIR)$$dir"; \
	done; \
	rm -rf "$$scratch"

# The Debian package, in $(BUILD)/.
deb: build
	cd $(BUILD) && cpack -G DEB

# Builds and runs the benchmark suite (bench/); prints one table of figures.
bench: test-deps
	$(call apt_install,libx11-dev libxdamage-dev libxtst-dev)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target bench

# The same keys and files, measured from outside beside peer editors that it
# installs; slow (a peer may take a minute to open a long line).
PEERS := geany l3afpad mousepad featherpad gedit vim-gtk3 kwrite
bench-peers: test-deps
	$(call apt_install,libx11-dev libxdamage-dev libxtst-dev $(PEERS))
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target pero pero_bench
	$(BUILD)/bench/pero_bench $(BUILD)/pero peers

# libFuzzer targets (fuzz/), built with clang in their own folder. Each runs
# on the committed corpus plus what earlier runs found; a finding lands in
# $(FUZZ_BUILD)/artifacts and fails the run once every target has had its turn.
FUZZ_SECONDS       ?= 60
FUZZ_SMOKE_SECONDS ?= 5
FUZZ_TARGETS       := line_breaks text_buffer clipboard_text load_save long_line_wrap

define fuzz_run
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DPERO_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@status=0; for target in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/artifacts; \
	    log=$(FUZZ_BUILD)/fuzz_$$target.log; \
	    echo "fuzz_$$target: $(1) s, log in $$log"; \
	    LC_ALL=C.UTF-8 ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
	    $(FUZZ_BUILD)/fuzz/fuzz_$$target -max_total_time=$(1) -timeout=10 \
	        -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/ \
	        $(FUZZ_BUILD)/corpus/$$target fuzz/corpus/$$target >$$log 2>&1 \
	        || { tail -n 60 $$log; status=1; continue; }; \
	    grep -E '^(Done|stat::number_of_executed_units)' $$log; \
	done; exit $$status
endef

fuzz: test-deps
	$(call fuzz_run,$(FUZZ_SECONDS))

fuzz-smoke: test-deps
	$(call fuzz_run,$(FUZZ_SMOKE_SECONDS))

# Random key presses, clicks, clipboard and undo in the real window, checked
# against a model; SEED=n replays a run.
SOAK_SECONDS ?= 300
soak: test-deps build
	PERO_BINARY=$(BUILD)/pero $(PYTHON) tests/e2e/test_soak.py \
	    --seconds $(SOAK_SECONDS) $(if $(SEED),--seed $(SEED))

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
