#!/usr/bin/env bash
# The DLL's export table against what Windows callers bind:
#   exports.sh def DEF_FILE DECLARATIONS   the .def's four decorated names are
#       the ones that MSVC's ABI gives the declarations (clang for
#       i686-pc-windows-msvc, then llvm-nm), and it lists the 21 plain names
#   exports.sh dll DLL DECLARATIONS        the DLL exports exactly those 25
set -euo pipefail
mode=$1 subject=$2 declarations=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

plain="OrnAudioCreate2 OrnAudioRelease2 KtAudioOpenA KtAudioOpenW KtAudioClose KtAudioGetDuration KtAudioGetTime
KtAudioSeekToTime KtAudioReadData KtAudioGetFileStartTime KtAudioGetKTTZInfo KtAudioGetRawDataFormat KtAudioGetRawData
KtAudioDecRawDataOpen KtAudioSrcSizeToDstSize KtAudioDecRawData KtAudioDecRawDataClose KtDenoiseOpen KtDenoiseOpenEx
KtDenoiseProcess KtDenoiseClose"

clang --target=i686-pc-windows-msvc -c "$declarations" -o "$work/declarations.obj"
llvm-nm "$work/declarations.obj" | awk '$1 == "U" { print $2 }' >"$work/decorated"
[ "$(wc -l <"$work/decorated")" -eq 4 ] || { echo "expected four decorated names:"; cat "$work/decorated"; exit 1; }
{ cat "$work/decorated"; printf '%s\n' $plain; } | sort >"$work/expected"

case $mode in
def)
  # Export lines: "name" or "name = internal name".
  awk '/^EXPORTS/ { on = 1; next } on && $1 !~ /^;/ && NF { print $1 }' "$subject" | sort >"$work/actual"
  ;;
dll)
  # objdump -p: the "[Ordinal/Name Pointer] Table" rows, "[ n] name".
  objdump -p "$subject" | awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ { print $NF; next } on { on = 0 }' |
    sort >"$work/actual"
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac
if ! diff -u "$work/expected" "$work/actual"; then
  echo "$subject: export names differ from the callers' names (- expected, + actual)"
  exit 1
fi
echo "$subject: $(wc -l <"$work/actual") exports as callers bind them"
