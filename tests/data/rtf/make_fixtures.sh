#!/bin/sh
# Regenerates the LibreOffice-written RTF fixtures from the HTML beside this script.
# Needs soffice (Debian libreoffice-writer-nogui). Run once; commit the .rtf files.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
soffice -env:UserInstallation="file://$profile" --headless --infilter="HTML (StarWriter)" --convert-to "rtf:Rich Text Format" --outdir "$here" "$here/libreoffice.html" >/dev/null
