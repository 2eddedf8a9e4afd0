# Two commands on a fresh Debian 12 machine: `make run` and `make test`.
BUILD     ?= build
JOBS      ?= $(shell nproc)
PREFIX    ?= /usr/local
SUDO      := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
APT_ENV   := DEBIAN_FRONTEND=noninteractive

BUILD_PACKAGES := cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev \
                  fonts-dejavu-core dpkg-dev
TEST_PACKAGES  := xvfb xauth xdotool xclip openbox wmctrl x11-utils python3 \
                  dbus-daemon at-spi2-core python3-pyatspi \
                  desktop-file-utils appstream groff-base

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

clean:
	rm -rf $(BUILD)
