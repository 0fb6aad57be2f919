# The two set-up commands of the README, and the developer's others.
.PHONY: run test build bench fuzz install deb format clean

# As many compile jobs as the machine has processors, not more.
JOBS := $(shell nproc)

run:
	@scripts/deps.sh run
	@scripts/run.sh

test:
	@scripts/deps.sh test
	@scripts/test.sh

build:
	@scripts/deps.sh build
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)

bench:
	@scripts/deps.sh run
	@scripts/bench.sh

fuzz:
	@scripts/deps.sh test
	@FUZZ_SECONDS=$${FUZZ_SECONDS:-900} scripts/fuzz.sh

install:
	@scripts/deps.sh build
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target tirvosa_installable
	cmake --install build/release

deb:
	@scripts/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target tirvosa_installable
	cd build/release && cpack -G DEB

format:
	@scripts/check-format.sh --fix

clean:
	rm -rf build
