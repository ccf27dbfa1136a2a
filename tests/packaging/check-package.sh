#!/usr/bin/env bash
# Builds the Debian package from the current build, unpacks it into a temporary root as dpkg would install it,
# and checks what a user gets: exactly the expected files, stripped programs, dependencies computed from the
# binaries, a desktop entry whose program and icon are in the package, and an installed larkspire-cli and
# larkspire that report the version being built (without a display).
# Usage: check-package.sh CPACK_CONFIG VERSION
set -euo pipefail
config=$1
version=$2

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed"
        exit 77
    fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! cpack --config "$config" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    exit 1
fi
debs=("$scratch"/out/larkspire_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
    echo "expected one larkspire_*.deb, found: ${debs[*]}"
    exit 1
fi
deb=${debs[0]}
status=0
fail() { echo "FAIL: $*"; status=1; }

[[ $(dpkg-deb -f "$deb" Package) == larkspire ]] || fail "package name is $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(sed 's/ ([^)]*)//g; s/ *[,|] */\n/g' <<< "$depends")
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libstdc++6; do
    grep -Fqx "$library" <<< "$depended" || fail "Depends lacks $library: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
expected="./usr/bin/larkspire
./usr/bin/larkspire-cli
./usr/share/applications/larkspire.desktop
./usr/share/bash-completion/completions/larkspire-cli
./usr/share/icons/hicolor/256x256/apps/larkspire.png
./usr/share/icons/hicolor/scalable/apps/larkspire.svg
./usr/share/man/man1/larkspire-cli.1.gz
./usr/share/man/man1/larkspire.1.gz
./usr/share/metainfo/io.github.larkspire.larkspire.metainfo.xml"
actual=$(cd "$root" && find . ! -type d | LC_ALL=C sort)
if [[ $actual != "$expected" ]]; then
    fail "the package's files differ from the expected list:"
    diff <(echo "$expected") <(echo "$actual") || true
fi

for program in larkspire larkspire-cli; do
    description=$(file -b "$root/usr/bin/$program")
    [[ $description == *", stripped"* ]] || fail "$program is not stripped: $description"
done
file -b "$root/usr/share/icons/hicolor/256x256/apps/larkspire.png" | grep -q "PNG image data, 256 x 256" \
    || fail "the PNG icon is not 256 x 256: $(file -b "$root/usr/share/icons/hicolor/256x256/apps/larkspire.png")"
for page in "$root"/usr/share/man/man1/*.gz; do
    gzip -t "$page" || fail "$page is not a valid gzip file"
done

entry=$root/usr/share/applications/larkspire.desktop
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -x $root/usr/bin/$exec_program ]] || fail "the desktop entry runs '$exec_program', which the package lacks"
[[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "the desktop entry's icon '$icon' is not installed"

# As installed: no display, no build tree on the library path.
cli_version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u LD_LIBRARY_PATH "$root/usr/bin/larkspire-cli" --version) \
    || fail "larkspire-cli --version failed"
[[ $cli_version == "larkspire-cli $version" ]] || fail "larkspire-cli --version printed '$cli_version'"
app_version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH "$root/usr/bin/larkspire" --version) \
    || fail "larkspire --version failed"
[[ $app_version == "larkspire $version" ]] || fail "larkspire --version printed '$app_version'"

if ((status == 0)); then
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $depends"
fi
exit $status
