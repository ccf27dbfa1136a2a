#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators, and the metainfo's newest release is
# the version being built (a release bumped without its entry shows the wrong version in software centres).
# Usage: check-desktop-files.sh DESKTOP_ENTRY METAINFO VERSION
set -euo pipefail
desktop=$1
metainfo=$2
version=$3

if ! command -v desktop-file-validate >/dev/null || ! command -v appstreamcli >/dev/null; then
    echo "desktop-file-validate or appstreamcli is not installed (scripts/install-deps installs them)"
    exit 77
fi

desktop-file-validate "$desktop"
# --no-net: the screenshot and homepage are not fetched; tests never leave the machine.
appstreamcli validate --no-net --pedantic "$metainfo"

newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
if [[ $newest != "$version" ]]; then
    echo "the newest release in $metainfo is '$newest', the project's version is '$version'"
    exit 1
fi
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" || {
    echo "$metainfo does not launch $(basename "$desktop")"
    exit 1
}
