# SPDX-License-Identifier: GPL-2.0-or-later
# make run  - install what the programs need, build them alone, start stationcfg on the
#             built-in simulated station (COM1=sim, COM2-COM4 off)
# make test - install everything, build everything, run the whole test suite
# make deb  - build the Debian package into build-deb/ and check it with lintian
# make ansible - build the Ansible collection kirsa.station into build-ansible/
# make windows - cross-build for 64-bit Windows what compiles there (preset windows, build-windows/)
# make windows-test - that build's tests, run under wine with no display
# What building and running the programs needs:
RUN_PACKAGES := cmake make g++ pkg-config libncurses-dev
# What the tests, fuzzers and benchmarks need besides, with clang's runtime (worked out below).
# ser2net: on Debian its package enables a system service (ser2net.service) that listens on
# localhost ports 2000, 2001, 3000 and 3001 for /dev/ttyS0 and /dev/ttyS1; the tests run a
# ser2net of their own and need none of it ("systemctl disable --now ser2net" stops it).
# bash-completion and man-db: the tests of the completion and of the installed package; xterm,
# xvfb and xdotool: the test of the terminal given back inside a real xterm. ansible-core,
# openssh-server, openssh-client, iproute2 and python3-pycodestyle: the tests of the Ansible
# collection, one of them over SSH to an sshd of its own in a network namespace; on Debian
# openssh-server enables ssh.service, listening on port 22 of every address, which the tests
# do not need ("systemctl disable --now ssh" stops it).
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang ser2net tmux picocom \
  python3-serial python3-jsonschema bash-completion man-db xterm xvfb xdotool \
  ansible-core openssh-server openssh-client iproute2 python3-pycodestyle
# What building the Debian package needs besides the programs' own (debian/control's
# Build-Depends are RUN_PACKAGES).
DEB_PACKAGES := debhelper dpkg-dev fakeroot lintian
# What the Windows build needs besides cmake and make: Debian's mingw-w64 g++ with POSIX threads,
# wine to run its tests (wine64 runs the 64-bit .exe files), and googletest's sources, which the
# build compiles for Windows.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix wine wine64 googletest
SER2NET_NOTE := Note: Debian has enabled ser2net.service, listening on localhost ports 2000, 2001, 3000 and 3001; 'systemctl disable --now ser2net' stops it.
SSH_NOTE := Note: Debian has enabled ssh.service, listening on port 22; 'systemctl disable --now ssh' stops it.
JOBS ?= $(shell nproc)
# The process tests wait on the real clock and take little processor time, so at least eight
# run side by side however few cores there are (on two cores the suite then takes about half
# the time it takes four at a time, every test passing).
TEST_JOBS ?= $(shell n=$$(nproc); echo $$(( n > 8 ? n : 8 )))

.PHONY: run test build programs deps deps-run deps-deb deps-windows asan fuzz bench install uninstall deb ansible \
  windows windows-test clean

# install_missing PACKAGES: installs those not installed yet (as root), or says how to.
define install_missing
missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
if [ -n "$$missing" ]; then \
  if [ "$$(id -u)" = 0 ]; then \
    echo "Installing:$$missing"; \
    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing && \
    case " $$missing " in *" ser2net "*) echo "$(SER2NET_NOTE)";; esac; \
    case " $$missing " in *" openssh-server "*) echo "$(SSH_NOTE)";; esac; \
  else \
    echo "Missing packages. Run:"; echo "  sudo apt-get install -y$$missing"; exit 1; \
  fi; \
fi
endef

# The package of the sanitizer and libFuzzer runtime for the clang that is installed: named
# after its major version, libclang-rt-N-dev where the archive has it (Debian since LLVM 14),
# libclang-common-N-dev before. Without package lists (a fresh image) root reads them first.
clang_runtime = major=$$(clang -dumpversion | cut -d. -f1); \
  if ! ls /var/lib/apt/lists/ 2>/dev/null | grep -q _Packages && [ "$$(id -u)" = 0 ]; then \
    DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2; \
  fi; \
  if apt-cache show libclang-rt-$$major-dev >/dev/null 2>&1; then echo libclang-rt-$$major-dev; \
  else echo libclang-common-$$major-dev; fi

deps-run:
	@$(call install_missing,$(RUN_PACKAGES))

deps-deb: deps-run
	@$(call install_missing,$(DEB_PACKAGES))

deps-windows:
	@$(call install_missing,cmake make $(WINDOWS_PACKAGES))

deps: deps-run
	@$(call install_missing,$(TEST_PACKAGES))
	@rt=$$($(clang_runtime)); $(call install_missing,$$rt)

programs: deps-run
	cmake --preset programs >/dev/null
	cmake --build --preset programs -j $(JOBS)

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: programs
	COM1=sim COM2=none COM3=none COM4=none ./build/bin/stationcfg

test: build
	ctest --preset default -j $(TEST_JOBS)

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(TEST_JOBS)

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	./fuzz/run-all build-fuzz/fuzz $${FUZZ_SECONDS:-20}

bench: build
	./bench/run-all build

windows: deps-windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

# The preset runs each test through wine in a prefix of its own, build-windows/wine (the first
# run makes it, in seconds), without a display and with wine's own messages off.
windows-test: windows
	ctest --preset windows -j $(TEST_JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=]: builds the programs and runs cmake --install;
# it installs no Debian package (make deps-run does), so it can run in a packager's build root.
PREFIX ?= /usr/local
install:
	cmake --preset programs >/dev/null
	cmake --build --preset programs -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# make uninstall [DESTDIR=]: removes what the last make install installed, with the DESTDIR it
# was given (build/install_manifest.txt lists the files without it), then the directories that
# were only ours.
uninstall:
	@test -f build/install_manifest.txt || { echo "build/install_manifest.txt: nothing installed from this tree"; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do rm -fv "$(DESTDIR)$$f"; done < build/install_manifest.txt
	@sed -n 's,/share/doc/kirsa-station/.*,/share/doc/kirsa-station,p; s,/share/kirsa/.*,/share/kirsa,p' \
	  build/install_manifest.txt | sort -u | while IFS= read -r d; do \
	  rmdir "$(DESTDIR)$$d/docs" "$(DESTDIR)$$d" 2>/dev/null || true; done
	@rm -f build/install_manifest.txt

# The package and its -dbgsym package: dpkg-buildpackage writes them beside the source tree,
# and they are moved into build-deb/ (where the package's test looks for them).
deb: deps-deb
	rm -rf build-deb
	dpkg-buildpackage -us -uc -b -j$(JOBS)
	mkdir -p build-deb
	version=$$(dpkg-parsechangelog -S Version); \
	mv ../kirsa-station_$${version}_*.changes ../kirsa-station_$${version}_*.buildinfo \
	  ../kirsa-station*_$${version}_*.deb build-deb/
	lintian --fail-on error --info build-deb/*.changes
	debian/rules clean >/dev/null

# The collection as ansible-galaxy builds it, for ansible-galaxy collection install.
ansible:
	@$(call install_missing,ansible-core)
	rm -rf build-ansible
	ansible-galaxy collection build ansible --output-path build-ansible

clean:
	rm -rf build build-asan build-fuzz build-deb build-ansible build-windows
