#!/usr/bin/env bash
# validate.sh DIST_SOURCE DIST_BUILD VERSION
# Checks the desktop files as desktops read them, with their own tools: the
# desktop entry (desktop-file-validate), the AppStream entry (appstreamcli),
# the level-set file type (update-mime-database, and what it made of it), the
# manual pages (groff warnings), the icons (a PNG per size, of that size).
set -uo pipefail
src=$1 build=$2 version=$3
failures=0

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}
need() {
  command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (Debian package $2; scripts/install-deps.sh --test installs it)" >&2; exit 1; }
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need update-mime-database shared-mime-info
need groff groff-base

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-validate.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Desktop entry: valid, opens a file with the editor, knows the level-set type.
desktop=$src/org.corvane.Vantrel.desktop
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [[ -n $out ]]; then fail "desktop-file-validate: $out"; fi
grep -qx 'Exec=vantrel %f' "$desktop" || fail "the desktop entry does not start 'vantrel %f'"
grep -qx 'MimeType=text/x-corvane-level-set;' "$desktop" || fail "the desktop entry does not open level sets"
grep -qx 'Icon=org.corvane.Vantrel' "$desktop" || fail "the desktop entry's icon is not the editor's"

# AppStream entry: valid without the network, with a screenshot, this version.
metainfo=$build/org.corvane.Vantrel.metainfo.xml
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q '<screenshot type="default">' "$metainfo" || fail "the AppStream entry has no screenshot"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream entry does not name release $version"

# The file type: *.crv, a kind of plain text, as the database builds it.
mkdir -p "$work/mime/packages"
cp "$src/org.corvane.Vantrel.mime.xml" "$work/mime/packages/org.corvane.Vantrel.xml"
if ! out=$(XDG_DATA_HOME=$work update-mime-database "$work/mime" 2>&1) || [[ -n $out ]]; then fail "update-mime-database: $out"; fi
grep -q '^50:text/x-corvane-level-set:\*\.crv$' "$work/mime/globs2" 2>/dev/null ||
  fail "the database gives *.crv no level-set type: $(cat "$work/mime/globs2" 2>&1)"
grep -qx 'text/x-corvane-level-set text/plain' "$work/mime/subclasses" 2>/dev/null ||
  fail "the level-set type is not a kind of text/plain"

# Manual pages: no groff warning, every option of --help, the version.
for page in vantrel kestrix; do
  out=$(groff -man -ww -z "$src/man/$page.1" 2>&1)
  [[ -z $out ]] || fail "groff warns about $page.1: $out"
  cmp -s <(gzip -dc "$build/$page.1.gz") "$src/man/$page.1" || fail "$page.1.gz is not $page.1"
done
for option in --root --create --yes --compile --keep-going --stop-on-error --levels --apply --send --model --cable --port --replace --timeout --list-cables --help --version; do
  grep -qF -- "${option//-/\\-}" "$src/man/vantrel.1" || fail "vantrel.1 does not describe $option"
done
for word in KESTRIX_REGISTRY XDG_DATA_HOME "EXIT STATUS" FILES ENVIRONMENT; do
  for page in vantrel kestrix; do
    grep -q "$word" "$src/man/$page.1" || fail "$page.1 says nothing of $word"
  done
done
grep -q "^\\.TH VANTREL 1 .*\"vantrel $version\"" "$src/man/vantrel.1" || fail "vantrel.1 is not for version $version"

# Icons: the SVGs, and a PNG of each size in both contexts.
png_size() { # prints WIDTHxHEIGHT from the PNG header
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
for svg in org.corvane.Vantrel text-x-corvane-level-set; do
  grep -q '<svg' "$src/icons/$svg.svg" || fail "$svg.svg is not an SVG"
done
for size in 16 22 24 32 48 64 128 256; do
  for icon in apps/org.corvane.Vantrel mimetypes/text-x-corvane-level-set; do
    png=$src/icons/hicolor/${size}x${size}/$icon.png
    if [[ ! -f $png ]]; then fail "$png is missing"; continue; fi
    [[ $(png_size "$png") == "${size}x${size}" ]] || fail "$png is $(png_size "$png"), not ${size}x${size}"
  done
done

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "desktop entry, AppStream entry, file type, manual pages and icons: all checks passed"
