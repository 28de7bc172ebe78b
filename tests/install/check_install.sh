#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop finds there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
for f in bin/tilora bin/tilora-cli \
  share/applications/org.tilora.Tilora.desktop \
  share/metainfo/org.tilora.Tilora.metainfo.xml \
  share/icons/hicolor/scalable/apps/org.tilora.Tilora.svg \
  share/icons/hicolor/48x48/apps/org.tilora.Tilora.png \
  share/icons/hicolor/256x256/apps/org.tilora.Tilora.png \
  share/man/man1/tilora-cli.1; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; fail=1; }
done
for f in bin/tilora bin/tilora-cli; do
  [ -x "$prefix/$f" ] || { echo "not executable: $f"; fail=1; }
done
desktop-file-validate "$prefix/share/applications/org.tilora.Tilora.desktop" || fail=1
appstreamcli validate --no-net "$prefix/share/metainfo/org.tilora.Tilora.metainfo.xml" >/dev/null ||
  { echo "installed metainfo does not validate"; fail=1; }
# The installed command runs from its new place.
"$prefix/bin/tilora-cli" --version >/dev/null || { echo "installed tilora-cli does not run"; fail=1; }
exit $fail
