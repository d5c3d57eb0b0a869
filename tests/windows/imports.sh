#!/usr/bin/env bash
# imports.sh PE_FILE: the program or DLL imports Windows system DLLs only,
# none of mingw-w64's runtime DLLs (libgcc_s, libstdc++, libwinpthread) or
# of the dependencies.
set -euo pipefail
file=$1
system="kernel32.dll msvcrt.dll user32.dll advapi32.dll shlwapi.dll bcrypt.dll ws2_32.dll ole32.dll shell32.dll
gdi32.dll winmm.dll msacm32.dll"
imports=$(objdump -p "$file" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
[ -n "$imports" ] || { echo "$file: no imports found"; exit 1; }
status=0
for dll in $imports; do
  case " $(echo $system) " in
  *" $dll "*) echo "system DLL: $dll" ;;
  *) echo "$file imports $dll, not a Windows system DLL"; status=1 ;;
  esac
done
exit $status
