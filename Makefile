# Set-up and everyday commands on a fresh Debian 12 or 13 machine (run as root for the package step,
# which is skipped when every package is already present).
PACKAGES := build-essential cmake g++ ninja-build pkg-config libpugixml-dev libgtest-dev libgmock-dev \
            libbenchmark-dev qt6-base-dev qt6-tools-dev libqt6opengl6-dev libgl-dev qt6-svg-dev libqt6svg6 \
            libhidapi-dev libudev-dev libxcb1-dev libsystemd-dev dpkg-dev file lintian qt6-translations-l10n \
            debhelper devscripts mmdebstrap appstream man-db
# The tests' own X server: Xvfb, a small EWMH window manager that publishes the active window,
# and xdotool to activate windows as a user's click would (the focus watcher's tests and bench);
# a headless sway and the foot terminal to open Wayland windows in it, KWin's virtual backend
# and a headless GNOME Shell on private buses (the sway, KWin and GNOME watchers' tests and
# bench); a private D-Bus daemon for them and for the sleep watcher's stand-in logind. The window
# itself on those compositors: Qt's Wayland support, libwayland-client's headers for the tests'
# small client (activation tokens, a virtual pointer), grim for the sway screenshot.
TEST_PACKAGES := xvfb xdotool matchbox-window-manager sway foot kwin-wayland dbus-daemon \
                 gnome-shell qt6-wayland libwayland-dev grim
# The kernel stage: QEMU boots Debian's kernel (its modules give uhid, uinput and the dummy USB
# host), busybox and cpio make the initramfs, python3 drives the stand-in keyboard, systemd
# gives systemd-udevd.
KERNEL_PACKAGES := qemu-system-x86 linux-image-amd64 busybox-static cpio python3 systemd
# The system stage: mmdebstrap makes the Debian tree, e2fsprogs the image and its results disk.
SYSTEM_PACKAGES := mmdebstrap e2fsprogs util-linux
PRESET ?= dev
BUILD := build/$(PRESET)

.PHONY: deps configure build run test test-tsan test-asan test-kernel test-system test-debian13 \
        bench package clean

# A name counts as present when an installed package is it or provides it (libqt6opengl6-dev is
# a virtual package on Debian 13, provided by qt6-base-dev). With nothing missing this asks for
# no root and no network.
deps:
	@have=$$(dpkg-query -W -f='$${Status}|$${Package}, $${Provides}\n' 2>/dev/null | \
	  sed -n 's/^install ok installed|//p' | sed 's/([^)]*)//g' | tr ',' '\n' | tr -d ' '); \
	missing=$$(for p in $(PACKAGES) $(TEST_PACKAGES) $(KERNEL_PACKAGES) $(SYSTEM_PACKAGES); do \
	  printf '%s\n' "$$have" | grep -qxF "$$p" || printf ' %s' "$$p"; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -ne 0 ]; then \
	    echo "make deps: missing:$$missing (run make deps once as root)" >&2; exit 1; \
	  fi; \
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

# Every test: the full build, the engine again under ThreadSanitizer, everything again under
# AddressSanitizer with UndefinedBehaviorSanitizer, then the programs and daemons on a real kernel,
# then the package on a booted Debian.
test: deps
	cmake --preset dev && cmake --build --preset dev
	ctest --preset dev -j2
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-kernel
	$(MAKE) --no-print-directory test-system

test-tsan: deps
	cmake --preset tsan && cmake --build --preset tsan
	ctest --preset tsan

# Everything again under AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer included),
# but the package's tests: they build the .deb from the sources, which the dev stage has done.
test-asan: deps
	cmake --preset asan && cmake --build --preset asan
	ctest --preset asan -j2

# The real programs and daemons on a real kernel (QEMU) against a USB stand-in keyboard, all cases
# in one boot; says SKIPPED loudly where QEMU or a kernel image is missing.
test-kernel: deps
	cmake --preset dev && cmake --build --preset dev --target keylumectl keylume-vhidev keylume-vhidflt
	tests/kernel/run.sh build/dev

# The package installed by apt on a Debian 12 booted by systemd in QEMU, a user on the seat and
# another beside it, the stand-in keyboard plugged in: every case in one boot. The package is the
# dev stage's (made here when missing or older than the sources); the Debian trees are kept in
# /var/cache/keylume-system. Says SKIPPED loudly without QEMU, a kernel image or root.
test-system: deps
	tests/system/run.sh .

# Debian 13 beside this machine's release (long, so not part of make test): in a clean Debian 13
# root (mmdebstrap, kept below build/debian13), the dev build and suite and the package test; then
# that package and this machine's own installed into a clean Debian 13 root. Needs root.
VERSION := $(shell sed -n 's/^project.keylume VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
test-debian13: deps
	bash tests/debian13/run.sh . $(VERSION) $(PACKAGES) $(TEST_PACKAGES) $(KERNEL_PACKAGES)

bench: deps
	cmake --preset release -DKEYLUME_BUILD_BENCH=ON && cmake --build --preset release
	for b in build/release/bench/bench_*; do $$b; done

# The Debian package build/release/keylume_<version>_<arch>.deb, built the Debian way
# (dpkg-buildpackage over debian/) in a copy of the source below build/release/deb: the copy's
# build folder is kept between runs, so a rebuild compiles only what changed (the copy dates a
# changed file now, whatever its time in the sources).
PKG_TREE := build/release/deb/keylume
package: deps
	tools/package-tree.sh $(PKG_TREE)
	cd $(PKG_TREE) && DEB_BUILD_OPTIONS="noautodbgsym parallel=$$(nproc) $$DEB_BUILD_OPTIONS" \
	  dpkg-buildpackage -b -us -uc --no-pre-clean
	rm -f build/release/keylume_*.deb
	mv build/release/deb/keylume_*.deb build/release/

clean:
	rm -rf build
