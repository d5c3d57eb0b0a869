#!/usr/bin/env bash
# thiscall.sh CXX INCLUDE_DIR PROBE: every slot of the two interfaces, as the
# cross compiler builds an implementation, takes the object in ECX and
# removes its stack arguments itself (ret 4 per argument), as MSVC's
# thiscall does; cdecl would return with a bare ret, stdcall would also pop
# the object.
set -euo pipefail
cxx=$1 include=$2 probe=$3
asm=$("$cxx" -std=c++17 -O2 -fno-ipa-icf -S -masm=intel -I "$include" "$probe" -o -)
# Slot, arguments after the object.
slots="10ProbeCodec4Open 2
10ProbeCodec5Close 0
10ProbeCodec6Encode 1
10ProbeCodec6Decode 1
10ProbeCodec10GetDstSize 2
10ProbeCodec10GetSrcSize 2
11ProbeEngine4Init 1
11ProbeEngine12EncodeBuffer 3
11ProbeEngine12DecodeBuffer 3
11ProbeEngine13GetBufferSize 2
11ProbeEngine12ReorderCodes 3
11ProbeEngine8Pcm8To16 3
11ProbeEngine8Pcm16To8 3
11ProbeEngine15DecodeLawBuffer 4"
status=0
while read -r name arguments; do
  body=$(echo "$asm" | awk -v name="__ZN${name}E" 'index($0, name) == 1 && /:$/ { on = 1; next } on && /^\t\.cfi_endproc|^\t\.def/ { exit } on { print }')
  [ -n "$body" ] || { echo "$name: not found"; status=1; continue; }
  if [ "$arguments" -eq 0 ]; then want="ret"; else want="ret	$((4 * arguments))"; fi
  if ! echo "$body" | grep -q "^	$want\$"; then
    echo "$name: expected '$want' (thiscall), got:"; echo "$body" | grep "ret" || true; status=1
  elif ! echo "$body" | grep -q "ecx"; then
    echo "$name: the object is not taken from ECX"; status=1
  else
    echo "$name: thiscall, $arguments stack argument(s)"
  fi
done <<<"$slots"
exit $status
