# make run  - install what is missing, build, start stationcfg on the built-in simulated station
# make test - install what is missing, build everything, run the whole test suite
PACKAGES := cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libncurses-dev libvterm-dev clang libclang-rt-14-dev ser2net tmux
JOBS ?= $(shell nproc)

.PHONY: run test build deps asan fuzz bench install clean

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages. Run:"; echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	COM1=sim ./build/bin/stationcfg

test: build
	ctest --preset default -j $(JOBS)

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	./fuzz/run-all build-fuzz/fuzz $${FUZZ_SECONDS:-20}

bench: build
	./bench/run-all build

# make install [PREFIX=/usr/local] [DESTDIR=] - build, then install the programs and their manual pages
PREFIX ?= /usr/local
PROGRAMS := stationcfg term stationsim stationctl
install: build
	install -d "$(DESTDIR)$(PREFIX)/bin" "$(DESTDIR)$(PREFIX)/share/man/man1"
	install -m 755 $(addprefix build/bin/,$(PROGRAMS)) "$(DESTDIR)$(PREFIX)/bin/"
	install -m 644 $(addprefix man/,$(addsuffix .1,$(PROGRAMS))) "$(DESTDIR)$(PREFIX)/share/man/man1/"

clean:
	rm -rf build build-asan build-fuzz
