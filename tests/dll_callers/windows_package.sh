#!/bin/sh
# The distribution archive: cpack makes zidovave-<version>-win32.zip, which
# holds exactly the README, the DLL, the tool, the header, both import
# libraries and the .def; unpacked, its tool runs, an MSVC-ABI program links
# against its ZidOvave.lib and a mingw-w64 program against its header and
# libZidOvave.dll.a, and both run with its DLL.
#
#   windows_package.sh WINE BUILD_DIR CXX LLD_LINK KERNEL32 LIB_CALLER_OBJ RUNTIME_OBJ SOURCE_DIR
set -eu
WINE=$1 build=$2 cxx=$3 lld_link=$4 kernel32=$5 lib_caller_obj=$6 runtime_obj=$7 source=$8
here=$(cd "$(dirname "$0")" && pwd)
(cd "$build" && cpack -G ZIP > /dev/null)
zip=$(ls "$build"/zidovave-*-win32.zip)
top=$(basename "$zip" .zip)
expected="$top/README.txt
$top/bin/ZidOvave.dll
$top/bin/zidovave.exe
$top/include/zidovave/zidovave.h
$top/lib/ZidOvave.def
$top/lib/ZidOvave.lib
$top/lib/libZidOvave.dll.a"
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
if [ "$listed" != "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ]; then
    echo "the archive holds:"; echo "$listed"; echo "expected:"; echo "$expected"; exit 1
fi
work=$build/package_check
rm -rf "$work" && mkdir -p "$work"
unzip -q "$zip" -d "$work"
root=$work/$top
DLL_DIR=$root/bin
. "$here/wine_env.sh"

"$WINE" "$root/bin/zidovave.exe" info "$(winpath "$source/tests/fixtures/acm/ima_sox_mono.wav")" | grep -q "IMA ADPCM"
echo "ok: the tool of the archive runs"

"$lld_link" /nologo /nodefaultlib /safeseh:no /entry:mainCRTStartup /subsystem:console /out:"$work/lib_caller.exe" \
    "$lib_caller_obj" "$runtime_obj" "$root/lib/ZidOvave.lib" "$kernel32"
"$WINE" "$work/lib_caller.exe"
echo "ok: an MSVC-ABI program linked against ZidOvave.lib runs"

"$cxx" -std=c++17 -Wall -Wextra -Werror -I"$root/include" "$here/path_names.cpp" "$root/lib/libZidOvave.dll.a" \
    -static -o "$work/path_names.exe"
mkdir -p "$work/names"
"$WINE" "$work/path_names.exe" "$(winpath "$work/names")" "$(winpath "$source/tests/fixtures/acm/ima_sox_mono.wav")" \
    > /dev/null
echo "ok: a mingw-w64 program on the archive's header and libZidOvave.dll.a runs"
