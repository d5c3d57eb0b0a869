#!/bin/sh
# Runs a Windows program under Wine with ZidOvave.dll on its search path.
#
#   run_with_dll.sh WINE DLL_DIR PROGRAM [ARGUMENT...]
set -eu
WINE=$1 DLL_DIR=$2
shift 2
. "$(dirname "$0")/wine_env.sh"
exec "$WINE" "$@"
