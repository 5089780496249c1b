#!/usr/bin/env bash
# completion_test.sh COMPLETION_FILE BMPUTIL_CLI: sources the bash completion of bmputil-cli the way an
# interactive shell does and checks what it offers for a table of partly typed command lines.
set -uo pipefail
completion=${1:?usage: completion_test.sh COMPLETION_FILE BMPUTIL_CLI}
cli=$(realpath "${2:?usage: completion_test.sh COMPLETION_FILE BMPUTIL_CLI}")

# Users with the bash-completion package load it first; the file must work with and without it.
framework=/usr/share/bash-completion/bash_completion
[ "${WITHOUT_FRAMEWORK:-}" != 1 ] && [ -r "$framework" ] && . "$framework"
# shellcheck source=/dev/null
. "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tiles" "$work/maps"
touch "$work/map.bmp" "$work/tiles.txt"
cd "$work" || exit 1

failures=0
# complete_line LINE: what the completion offers for LINE with the cursor at its end, sorted, one a line.
complete_line() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$1
    COMP_POINT=${#1}
    COMPREPLY=()
    local function
    function=$(complete -p bmputil-cli | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    "$function" bmputil-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect LINE EXPECTED...: the completion of LINE offers exactly EXPECTED.
expect() {
    local line=$1
    shift
    local got want
    got=$(complete_line "$line")
    want=$(printf '%s\n' "$@" | sort)
    if [ "$got" != "$want" ]; then
        echo "FAIL: '$line' offers [$(echo $got)], expected [$(echo $want)]"
        failures=$((failures + 1))
    fi
}

expect "bmputil-cli --de" --depth
expect "bmputil-cli --to" --to-degrees --top
expect "bmputil-cli --q" --quiet
expect "bmputil-cli --depth " 1 4 8 16 24
expect "bmputil-cli --depth 1" 1 16
expect "bmputil-cli --palette " adaptive standard
expect "bmputil-cli --palette a" adaptive
expect "bmputil-cli --out t" tiles
expect "bmputil-cli --cols " ""
expect "bmputil-cli --depth 8 m" map.bmp maps
expect "bmputil-cli --quiet --r" --resample --right --rows
expect "bmputil-cli --warp --resample " nearest bilinear cubic lanczos
expect "bmputil-cli --corners-crs " ""

# Every option that --help lists completes to itself, so a new option cannot be forgotten here.
for option in $("$cli" --help | grep -o -- '^  --[a-z0-9-]*'); do
    expect "bmputil-cli $option" "$option"
done

[ "$failures" -eq 0 ] && echo "completion: all cases pass"
exit $((failures > 0))
