# Two commands on a fresh Debian 12 machine: `make run` and `make test`.
BUILD     ?= build
JOBS      ?= $(shell nproc)
PREFIX    ?= /usr/local
SUDO      := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
APT_ENV   := DEBIAN_FRONTEND=noninteractive

BUILD_PACKAGES := cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev \
                  fonts-dejavu-core dpkg-dev file
TEST_PACKAGES  := xvfb xauth xdotool xclip openbox wmctrl x11-utils python3 \
                  dbus-daemon at-spi2-core python3-pyatspi \
                  imagemagick desktop-file-utils appstream groff-base clang libclang-rt-14-dev

# Installs only what is missing, with one `apt-get update` before it.
define apt_install
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	    | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "installing: $$missing"; \
	    $(SUDO) $(APT_ENV) apt-get update -qq && \
	    $(SUDO) $(APT_ENV) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

.PHONY: run test test-sanitized build deps test-deps clean install deb bench

deps:
	$(call apt_install,$(BUILD_PACKAGES))

test-deps: deps
	$(call apt_install,$(TEST_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/pero

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitized
	$(MAKE) --no-print-directory fuzz-smoke

# Unit and widget tests once more under AddressSanitizer and UBSan.
test-sanitized: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DPERO_SANITIZE=ON \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# PREFIX=/usr/local by default; sudo only when the prefix is not writable.
install: build
	@if mkdir -p "$(PREFIX)" 2>/dev/null && [ -w "$(PREFIX)" ]; then \
	    cmake --install $(BUILD) --prefix "$(PREFIX)"; \
	else \
	    $(SUDO) cmake --install $(BUILD) --prefix "$(PREFIX)"; \
	fi

# The Debian package, in $(BUILD)/.
deb: build
	cd $(BUILD) && cpack -G DEB

# Builds and runs the benchmark suite (bench/); prints one table of figures.
bench: test-deps
	$(call apt_install,libx11-dev)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target bench

# libFuzzer targets (fuzz/), built with clang in their own folder. Each runs
# on the committed corpus plus what earlier runs found; a finding lands in
# $(FUZZ_BUILD)/artifacts and stops the run.
FUZZ_BUILD         ?= $(BUILD)-fuzz
FUZZ_SECONDS       ?= 60
FUZZ_SMOKE_SECONDS ?= 5
FUZZ_TARGETS       := line_breaks text_buffer clipboard_text load_save
.PHONY: fuzz fuzz-smoke soak

define fuzz_run
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DPERO_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@for target in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/artifacts; \
	    log=$(FUZZ_BUILD)/fuzz_$$target.log; \
	    echo "fuzz_$$target: $(1) s, log in $$log"; \
	    LC_ALL=C.UTF-8 ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
	    $(FUZZ_BUILD)/fuzz/fuzz_$$target -max_total_time=$(1) -timeout=10 \
	        -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/ \
	        $(FUZZ_BUILD)/corpus/$$target fuzz/corpus/$$target >$$log 2>&1 \
	        || { tail -n 60 $$log; exit 1; }; \
	    grep -E '^(Done|stat::number_of_executed_units)' $$log; \
	done
endef

fuzz: test-deps
	$(call fuzz_run,$(FUZZ_SECONDS))

fuzz-smoke: test-deps
	$(call fuzz_run,$(FUZZ_SMOKE_SECONDS))

# Random key presses, clicks, clipboard and undo in the real window, checked
# against a model; SEED=n replays a run.
SOAK_SECONDS ?= 300
soak: test-deps build
	PERO_BINARY=$(BUILD)/pero /usr/bin/python3 tests/e2e/test_soak.py \
	    --seconds $(SOAK_SECONDS) $(if $(SEED),--seed $(SEED))

clean:
	rm -rf $(BUILD)
