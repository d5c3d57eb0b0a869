#!/bin/sh
# The public header as Windows callers compile it: C and C++, warnings as
# errors, under mingw-w64's gcc and g++ and under clang for the GNU target.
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

exit $status
