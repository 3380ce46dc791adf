#!/usr/bin/env bash
# check-package.sh SOURCE_DIR BUILD_DIR VERSION: builds the package and checks
# its metadata, its files, lintian's verdict, the desktop entry and the
# AppStream data, and that the check refuses a package that lacks a file.
set -euo pipefail
source_dir=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$source_dir/scripts/package" "$build" | tee "$work/package.log"
deb=$(tail -n 1 "$work/package.log")
[ -f "$deb" ] || fail "scripts/package named no package"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = lumigrab ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture is '$(field Architecture)'"
depends=$(field Depends)
for library in libqt6widgets6 libqt6network6 libcurl4 libexiv2-27 libopenjp2-7 libc6 qt6-image-formats-plugins; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# Everything under /usr, owned by root, nothing executable but the programs
# and the decoding helper.
dpkg-deb --contents "$deb" >"$work/contents"
awk '$6 !~ /^\.\/(usr(\/.*)?)?$/ { print "outside /usr: " $6; bad = 1 }
     $2 != "root/root" { print "not owned by root: " $6; bad = 1 }
     $1 ~ /^-..x/ && $6 !~ /^\.\/usr\/(bin\/|libexec\/lumigrab\/lumigrab-decode$)/ { print "executable: " $6; bad = 1 }
     END { exit bad }' "$work/contents" || fail "unexpected files or modes in the package"

lintian --fail-on error,warning --display-info "$deb" | tee "$work/lintian" || fail "lintian reports errors or warnings"

dpkg-deb --extract "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/lumigrab.desktop" || fail "desktop-file-validate"
# --no-net: the screenshot addresses are placeholders, and tests stay off the network.
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/io.github.tallowin.lumigrab.metainfo.xml" ||
    fail "appstreamcli validate"
grep -qx '  <launchable type="desktop-id">lumigrab.desktop</launchable>' \
    "$work/root/usr/share/metainfo/io.github.tallowin.lumigrab.metainfo.xml" || fail "metainfo names another desktop entry"
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/io.github.tallowin.lumigrab.metainfo.xml" ||
    fail "metainfo has no release $version"
bash -n "$work/root/usr/share/bash-completion/completions/lumigrab-cli" || fail "bash completion does not parse"
zcat "$work/root/usr/share/doc/lumigrab/changelog.gz" | head -n 1 | grep -qF "lumigrab ($version)" ||
    fail "changelog does not start with version $version"

# The packed programs run on this system's libraries; the decoding helper
# answers a call without its pixel bound with its usage exit code (2).
status=0
"$work/root/usr/libexec/lumigrab/lumigrab-decode" </dev/null 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "packed lumigrab-decode exited with $status, not its usage code 2"
"$work/root/usr/bin/lumigrab-cli" --help | grep -q '^  grab ' || fail "packed lumigrab-cli --help"
QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/lumigrab" --version | grep -qF "$version" || fail "packed lumigrab --version"

# A package that lacks one of its files is refused, naming the file.
dpkg-deb --raw-extract "$deb" "$work/broken"
rm "$work/broken/usr/share/man/man1/lumigrab-cli.1.gz"
dpkg-deb --root-owner-group --build "$work/broken" "$work/broken.deb" >/dev/null
if "$source_dir/scripts/package" --check "$work/broken.deb" 2>"$work/refusal"; then
    fail "the check accepted a package without its manual page"
fi
grep -q 'lacks ./usr/share/man/man1/lumigrab-cli.1.gz' "$work/refusal" || fail "refusal does not name the file: $(cat "$work/refusal")"
echo "package checks passed: $deb"
