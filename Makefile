# The two commands a newcomer needs: `make run` and `make test`. Both install the Debian packages
# that are missing, then build with CMake. `make bench` runs the benchmarks, `make install`
# installs under PREFIX (and DESTDIR), `make package` makes the Debian package in the build
# directory.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
PACKAGES := cmake g++ make pkg-config googletest libgtest-dev libvterm-dev strace cups \
	cups-client less man-db groff-base procps dpkg-dev lintian file \
	xvfb xdotool xterm rxvt-unicode lxterminal kitty stterm mlterm screen tmux imagemagick
CTEST_FLAGS := --output-on-failure --timeout 600 -j$(JOBS)

.PHONY: all deps build test test-plain test-sanitized run install package bench format clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		SUDO=; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
		$$SUDO apt-get update -q && \
		DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

test: test-plain test-sanitized

test-plain: build
	ctest --test-dir $(BUILD) $(CTEST_FLAGS)

test-sanitized: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPELIKONSTI_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) $(CTEST_FLAGS)

# The browser in a scratch copy of the sample catalogue, made on the first run and kept after it.
run: build
	@[ -d run ] || cp -r sample run
	cd run && $(abspath $(BUILD))/pelikonsti

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	bench/run_bench.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
