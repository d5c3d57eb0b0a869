#!/usr/bin/env bash
# Builds the Debian packages with CPack into BUILD_DIR/package-test, for the
# tests that look at them (package_contents, package_lintian).
# Usage: tests/package_build.sh BUILD_DIR
set -euo pipefail
build=$1
out=$build/package-test
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
ls "$out"/*.deb
