#!/bin/sh
# Loading and unloading ZidOvave.dll under Wine writes "ZidOvave.dll
# initializing" and then "ZidOvave.dll ExitInstance" to the debugger output,
# each once, and nothing else.
#
#   module_messages.sh WINE DLL_DIR LOAD_UNLOAD_EXE
set -eu
WINE=$1 DLL_DIR=$2 program=$3
. "$(dirname "$0")/wine_env.sh"
log=$(WINEDEBUG=+debugstr "$WINE" "$program" 2>&1 >/dev/null) || {
    echo "$program failed"; echo "$log"; exit 1; }
messages=$(printf '%s\n' "$log" | sed -n 's/.*OutputDebugString[AW] //p')
printf '%s\n' "$messages"
expected='"ZidOvave.dll initializing\n"
"ZidOvave.dll ExitInstance\n"'
if [ "$messages" != "$expected" ]; then
    echo "expected exactly, in this order:"
    printf '%s\n' "$expected"
    exit 1
fi
