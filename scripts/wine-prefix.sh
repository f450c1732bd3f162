#!/usr/bin/env bash
# Prints the Wine prefix the Windows checks share, making it first when it is missing:
# a fresh prefix takes seconds and some 700 MB, so one serves a whole CI run. It lies in
# build-windows/ (or $VELTRANO_WINE_PREFIX), has no Mono or Gecko, and Managed=N: with no
# window manager every program's exit would otherwise wait 2 s for an X event.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${VELTRANO_WINE_PREFIX:-$PWD/build-windows/wine-prefix}
wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || { echo "wine-prefix.sh: Wine is missing (package wine64)" >&2; exit 1; }
if [ ! -f "$prefix/.veltrano-ready" ]; then
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    "$wine" wineboot --init >/dev/null 2>&1 || true
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # Nothing of the making stays on: a desktop process started without a display would
    # keep later windows from showing.
    wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
    "$wineserver" -w
    touch "$prefix/.veltrano-ready"
fi
echo "$prefix"
