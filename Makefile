# The two commands a newcomer needs: `make run` and `make test`. Each installs the Debian packages
# it needs that are missing, then builds with CMake: `make run` only what building and running
# the programs takes, in a build of its own without the tests; `make test` also what the tests
# take. `make install` installs optimised, stripped programs under PREFIX (and DESTDIR) from a
# Release build of its own, `make uninstall` removes what it put in place, `make bench` runs the
# benchmarks, `make fuzz` a fuzzing campaign of FUZZ_TIME seconds a target (FUZZ_TARGETS to name
# some), `make package` makes the Debian package in the build directory.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
RUN_BUILD ?= build-run
RELEASE_BUILD ?= build-release
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_TIME ?= 180
FUZZ_TARGETS ?=
RUN_PACKAGES := cmake g++ make pkg-config libutf8proc-dev
TEST_PACKAGES := googletest libgtest-dev libvterm-dev strace util-linux cups cups-client cups-filters poppler-utils less \
	man-db groff-base procps dpkg-dev lintian file clang libclang-rt-dev ripgrep \
	xvfb xdotool xterm rxvt-unicode lxterminal kitty stterm mlterm screen tmux imagemagick
CTEST_FLAGS := --output-on-failure --timeout 600 -j$(JOBS)

.PHONY: all deps deps-run build test test-plain test-sanitized run install uninstall package \
	bench fuzz format clean

all: build

# Installs those of PACKAGES that are missing.
define install_missing
	@missing=""; \
	for p in $(1); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		SUDO=; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
		$$SUDO apt-get update -q && \
		DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(RUN_PACKAGES) $(TEST_PACKAGES))

deps-run:
	$(call install_missing,$(RUN_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELIKONSTI_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS)

test: test-plain test-sanitized

test-plain: build
	ctest --test-dir $(BUILD) $(CTEST_FLAGS)

test-sanitized: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPELIKONSTI_SANITIZE=ON \
		-DPELIKONSTI_TESTS=ON
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) $(CTEST_FLAGS)

# The browser in a scratch copy of the sample catalogue, made on the first run and kept after it:
# a catalogue in the current directory is the one the programs use.
run: deps-run
	cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELIKONSTI_TESTS=OFF
	cmake --build $(RUN_BUILD) -j$(JOBS)
	@[ -d run ] || cp -r sample run
	cd run && $(abspath $(RUN_BUILD))/pelikonsti

# The install prefix is built into the programs: a user's first start copies the sample from it.
# Optimised for size as every optimised build is (CMakeLists.txt; -O3 would make the programs
# 40 % larger for nothing that a user would notice), and stripped.
install: deps-run
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-Os -DNDEBUG" \
		-DPELIKONSTI_TESTS=OFF \
		-DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX))
	cmake --build $(RELEASE_BUILD) -j$(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE_BUILD) --strip

# Every file that the last `make install` listed in its manifest, then the directories of the
# sample and the documentation that are left empty, and share/pelikonsti once it is empty: with
# PREFIX=$HOME/.local the user's own catalogue lies in it (share/pelikonsti/luettelo), and
# nothing of that is touched. The shared directories (bin, man) stay. The manifest names the
# files without DESTDIR: a staged install is removed with the same DESTDIR.
uninstall:
	@manifest=$(RELEASE_BUILD)/install_manifest.txt; \
	[ -f "$$manifest" ] || { echo "uninstall: no $$manifest: nothing was installed from it" >&2; exit 1; }; \
	while IFS= read -r file || [ -n "$$file" ]; do rm -f "$(DESTDIR)$$file"; done <"$$manifest"; \
	sed -n -e 's|^\(.*/share/pelikonsti/sample\)/.*|\1|p' -e 's|^\(.*/share/doc/pelikonsti\)/.*|\1|p' \
		"$$manifest" | sort -u | while IFS= read -r dir; do \
		dir="$(DESTDIR)$$dir"; \
		[ ! -d "$$dir" ] || find "$$dir" -depth -type d -empty -delete; \
		case $$dir in */sample) rmdir "$${dir%/sample}" 2>/dev/null || true ;; esac; \
	done; \
	echo "Removed the files listed in $$manifest"

package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	bench/run_bench.sh $(BUILD)

fuzz: build
	tests/fuzz/run_campaign.sh $(BUILD) $(FUZZ_TIME) $(FUZZ_TARGETS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(RUN_BUILD) $(RELEASE_BUILD)
