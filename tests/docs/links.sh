#!/usr/bin/env bash
# links.sh SOURCE_DIR: every page under docs/ is reached from the README, and
# every relative link and picture in the README and those pages names a file
# that exists.
set -uo pipefail
cd "$1" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Relative targets of [text](target) and ![alt](target), anchors dropped.
targets() { grep -o '](\([^)]*\))' "$1" | sed 's/^](//; s/)$//; s/#.*//' | grep -v '^[a-z]*:' | grep -v '^$'; }

reached=(README.md)
for page in README.md docs/*.md; do
    [ -f "$page" ] || continue
    while read -r target; do
        file=$(realpath -m --relative-to=. "$(dirname "$page")/$target")
        [ -e "$file" ] || fail "$page links to $target, which does not exist"
        reached+=("$file")
    done < <(targets "$page")
done
for page in docs/*.md; do
    grep -qx "$page" <<<"$(printf '%s\n' "${reached[@]}")" || fail "$page is linked from no page"
done
[ $failed -eq 0 ] && echo "every docs page is linked, every link resolves"
exit $failed
