#!/usr/bin/env bash
# Runs lintian on every package in BUILD_DIR/package-test and fails on any
# error or warning. initial-upload-closes-no-bugs is left out: the packages
# go to the call-recording machines, not to Debian's archive, so there is no
# "intent to package" bug for the first changelog entry to close.
# Usage: tests/package_lintian.sh BUILD_DIR
set -euo pipefail
build=$1
shopt -s nullglob
debs=("$build"/package-test/*.deb)
[ ${#debs[@]} -gt 0 ] || { echo "no packages in $build/package-test"; exit 1; }
command -v lintian >/dev/null || { echo "lintian is missing: scripts/install-deps.sh installs it"; exit 1; }
if ! lintian --fail-on error,warning --display-info --suppress-tags initial-upload-closes-no-bugs "${debs[@]}"; then
  echo "lintian: errors or warnings above"
  exit 1
fi
echo "lintian: no error or warning in ${debs[*]##*/}"
