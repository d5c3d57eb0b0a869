# Sourced by the scripts here: WINE runs a Windows program (the tree's Wine
# wrapper), DLL_DIR holds ZidOvave.dll. winpath names a Unix path as Wine's
# drive Z: shows it.
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
export WINEPATH
WINEPATH=$(winpath "$DLL_DIR")
