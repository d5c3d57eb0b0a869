#!/bin/sh
# The public header as Windows callers compile it: C and C++, warnings as
# errors, under mingw-w64's gcc and g++ and under clang for the GNU target;
# and the names under which C++ callers built so reference the four C++
# exports: those that clang gives their declarations for MSVC's ABI.
# Usage: header_check.sh INCLUDE_DIR
set -eu
include=$1
here=$(cd "$(dirname "$0")" && pwd)
status=0
check() {
    if "$@" -Wall -Wextra -Werror -I"$include" -c "$here/header_probe.c" -o /dev/null; then
        echo "ok: $*"
    else
        echo "FAILED: $*"
        status=1
    fi
}
check i686-w64-mingw32-gcc -x c -std=c99
check i686-w64-mingw32-gcc -x c -std=c11
check i686-w64-mingw32-g++ -x c++ -std=c++17
check clang --target=i686-w64-windows-gnu -x c -std=c11
check clang++ --target=i686-w64-windows-gnu -x c++ -std=c++17

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
decorated() { llvm-nm --undefined-only --just-symbol-name "$1" | grep '?' | LC_ALL=C sort; }
clang --target=i686-pc-windows-msvc -ffreestanding -c "$here/msvc_caller/decorated_exports.cpp" -o "$work/msvc.obj"
expected=$(decorated "$work/msvc.obj" | sed 's/^/_/')
[ "$(printf '%s\n' "$expected" | wc -l)" -eq 4 ] || { echo "FAILED: four decorated names from clang"; exit 1; }
for compiler in i686-w64-mingw32-g++ "clang++ --target=i686-w64-windows-gnu"; do
    $compiler -std=c++17 -Wall -Wextra -Werror -I"$include" -c "$here/header_probe_exports.cpp" -o "$work/probe.o"
    if [ "$(decorated "$work/probe.o")" = "$expected" ]; then
        echo "ok: $compiler references the MSVC names"
    else
        echo "FAILED: $compiler references"; decorated "$work/probe.o"; echo "instead of"; echo "$expected"
        status=1
    fi
done
exit $status
