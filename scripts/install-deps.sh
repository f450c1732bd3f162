#!/usr/bin/env bash
# Installs the Debian packages a purpose needs (sudo when not root):
#   scripts/install-deps.sh [run|test|bench|fuzz|package|windows|web|all ...]   (default: run)
# run: build the programs and use them; the others add what their checks need. Each
# purpose lists its files of scripts/deps/.
set -euo pipefail
cd "$(dirname "$0")/.."
files=()
for purpose in "${@:-run}"; do
    case "$purpose" in
        run) files+=(build app) ;;
        test) files+=(build app test) ;;
        bench) files+=(build bench) ;;
        fuzz) files+=(build fuzz) ;;
        package) files+=(build app package) ;;
        windows) files+=(build windows) ;;
        web) files+=(build web) ;;
        all) files+=(build app test bench fuzz package windows web) ;;
        *) echo "install-deps.sh: unknown purpose $purpose (run, test, bench, fuzz, package, windows, web, all)" >&2
           exit 64 ;;
    esac
done
mapfile -t packages < <(for f in "${files[@]}"; do cat "scripts/deps/$f.txt"; done |
    sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
# A package that an installed one provides is there too (npm comes with some nodejs builds).
provided=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null | sed -n 's/^ii *|//p' |
    tr ',' '\n' | sed 's/ *(.*//; s/^ *//' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && continue
    [[ $provided == *" $p "* ]] && continue
    missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
