# Set-up and everyday commands on a fresh Debian 12 machine (run as root for the package step,
# which is skipped when every package is already present).
PACKAGES := cmake g++ ninja-build pkg-config libpugixml-dev libgtest-dev libgmock-dev \
            libbenchmark-dev qt6-base-dev qt6-tools-dev libqt6opengl6-dev libgl-dev qt6-svg-dev libqt6svg6 \
            libhidapi-dev libudev-dev dpkg-dev file lintian
# The kernel stage: QEMU boots Debian's kernel (its modules give uhid, uinput and the dummy USB
# host), busybox and cpio make the initramfs, python3 drives the stand-in keyboard, systemd
# gives systemd-udevd.
KERNEL_PACKAGES := qemu-system-x86 linux-image-amd64 busybox-static cpio python3 systemd
PRESET ?= dev
BUILD := build/$(PRESET)

.PHONY: deps configure build run test test-tsan test-kernel bench package clean

deps:
	@missing=$$(for p in $(PACKAGES) $(KERNEL_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

# The window program; --simulate stands in for the keyboard and the drivers.
run: build
	$(BUILD)/bin/keylume --simulate

# Every test: the full build, then the engine again under ThreadSanitizer.
test: deps
	cmake --preset dev && cmake --build --preset dev
	ctest --preset dev
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory test-kernel

test-tsan: deps
	cmake --preset tsan && cmake --build --preset tsan
	ctest --preset tsan

# The real programs and daemons on a real kernel (QEMU) against a USB stand-in keyboard, all cases
# in one boot; says SKIPPED loudly where QEMU or a kernel image is missing.
test-kernel: deps
	cmake --preset dev && cmake --build --preset dev --target keylumectl keylume-vhidev keylume-vhidflt
	tests/kernel/run.sh build/dev

bench: deps
	cmake --preset release -DKEYLUME_BUILD_BENCH=ON && cmake --build --preset release
	for b in build/release/bench/bench_*; do $$b; done

# The Debian package build/release/keylume_<version>_<arch>.deb: the release preset without
# tests or benchmarks, installed below /usr.
package: deps
	cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr -DKEYLUME_BUILD_TESTS=OFF \
	      -DKEYLUME_BUILD_BENCH=OFF
	cmake --build --preset release --target package

clean:
	rm -rf build
