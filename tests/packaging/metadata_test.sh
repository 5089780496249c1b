#!/usr/bin/env bash
# metadata_test.sh VERSION PACKAGING_DIR: the package's metadata agrees with the build's version and
# passes the validators software centres and desktops use.
set -uo pipefail
version=${1:?usage: metadata_test.sh VERSION PACKAGING_DIR}
dir=${2:?usage: metadata_test.sh VERSION PACKAGING_DIR}
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Where each file states the version it describes: file, and a sed script that prints that version.
checks=(
    "changelog|1s/^bmputil (\([^)]*\)).*/\1/p"
    "org.example.bmputil.metainfo.xml|0,/<release /s/.*<release version=\"\([^\"]*\)\".*/\1/p"
    "bmputil.1|1s/^\.TH .* \"bmputil \([^\"]*\)\".*/\1/p"
    "bmputil-cli.1|1s/^\.TH .* \"bmputil \([^\"]*\)\".*/\1/p"
)
for check in "${checks[@]}"; do
    file=${check%%|*}
    stated=$(sed -n "${check#*|}" "$dir/$file")
    [ "$stated" = "$version" ] || fail "$file states version '$stated', the build is $version"
done

appstreamcli validate --no-net --pedantic "$dir/org.example.bmputil.metainfo.xml" >/dev/null ||
    fail "appstreamcli rejects the metainfo file"
desktop-file-validate "$dir/bmputil.desktop" || fail "desktop-file-validate rejects bmputil.desktop"
for page in bmputil.1 bmputil-cli.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$dir/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done

[ "$failures" -eq 0 ] && echo "metadata: all checks pass"
exit $((failures > 0))
