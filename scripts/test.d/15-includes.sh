#!/usr/bin/env bash
# Every include of the project's own headers names its folder from the root
# ("converter/note_choice.h"), so that a reader sees the layers in every file.
# Generated files (.moc) are the build's.
set -euo pipefail
cd "$(dirname "$0")/../.."
bad=0
while IFS= read -r file; do
    while IFS= read -r name; do
        case $name in *.moc) continue ;; esac
        [ -f "$name" ] && continue
        echo "$file: #include \"$name\" does not name a file from the project root" >&2
        bad=1
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "$bad" -ne 0 ]; then exit 1; fi
echo "includes: every one names its folder"
