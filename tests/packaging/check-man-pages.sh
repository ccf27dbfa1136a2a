#!/usr/bin/env bash
# The manual pages format without a warning, and larkspire-cli's page describes every command and option that
# its --help lists, so a command added to the program cannot go undocumented.
# Usage: check-man-pages.sh LARKSPIRE_CLI PAGE...
set -euo pipefail
cli=$1
shift
if ! command -v man >/dev/null; then
    echo "man is not installed"
    exit 77
fi

status=0
for page in "$@"; do
    warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null || true)
    if [[ -n $warnings ]]; then
        echo "$page: $warnings"
        status=1
    fi
done

cli_page=$1
text=$(MANWIDTH=200 man -l "$cli_page" 2>/dev/null)
while read -r command rest; do
    # A command is documented by a line of the page that starts with it.
    if ! grep -Eq "^ +$command( |\$)" <<< "$text"; then
        echo "$cli_page does not describe the command '$command'"
        status=1
    fi
    for option in $(grep -Eo -- '--[a-z][a-z-]*' <<< "$rest" | sort -u); do
        if ! grep -q -- "$option" <<< "$text"; then
            echo "$cli_page does not mention $option of '$command'"
            status=1
        fi
    done
done < <("$cli" --help | sed -n 's/^  \([a-z][a-z0-9-]*\)\(\( .*\)\{0,1\}\)$/\1\2/p')
for option in --help --version; do
    grep -q -- "$option" <<< "$text" || { echo "$cli_page does not mention $option"; status=1; }
done
exit $status
