#!/usr/bin/env bash
# Completes command lines the way bash does on TAB, with the completion file and the built larkspire-cli,
# and compares the offered words with what a user must see.
# Usage: check-completion.sh COMPLETION_FILE LARKSPIRE_CLI
set -uo pipefail
completion=$1
cli=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/sites/client" "$scratch/sites/second"
touch "$scratch/sites/notes.txt"

# shellcheck source=/dev/null
source "$completion"

failures=0
# expect LINE EXPECTED: LINE is what was typed before TAB (a trailing space starts a new word); EXPECTED is
# the sorted list of offered words, space-separated.
expect()
{
    local line=$1 expected=$2
    read -r -a COMP_WORDS <<< "$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    # bash splits "--folder=value" into "--folder", "=", "value"
    local -a split=()
    local w
    for w in "${COMP_WORDS[@]}"; do
        if [[ $w == --*=* ]]; then
            split+=("${w%%=*}" "=" "${w#*=}")
        else
            split+=("$w")
        fi
    done
    COMP_WORDS=("$cli" "${split[@]:1}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _larkspire_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line' offered [$got], expected [$expected]"
        failures=$((failures + 1))
    fi
}

s=$scratch/sites
expect "larkspire-cli a"                               "add-page analyse analyse-all audit"
expect "larkspire-cli pro"                             "project-review projects"
expect "larkspire-cli --v"                             "--version"
expect "larkspire-cli analyse --"                      "--folder --model --ollama --project"
expect "larkspire-cli project-review --p"              "--page --project"
expect "larkspire-cli report --out $s/n"               "$s/notes.txt"
expect "larkspire-cli projects --folder $s/"           "$s/client $s/second"
expect "larkspire-cli analyse https://example.com/ --folder=$s/c" "$s/client"
# Values that are no file names complete to nothing rather than to the files of the current folder.
expect "larkspire-cli review https://example.com/ --model " ""
expect "larkspire-cli analyse "                        ""
expect "larkspire-cli no-such-command --"              ""

if ((failures > 0)); then
    exit 1
fi
echo "completion: all cases passed"
