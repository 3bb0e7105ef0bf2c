#!/usr/bin/env bash
# Installs the system packages and Python tools the build needs, then builds and installs
# zurezor into the current Python. Extra arguments go to pip (e.g. build settings).
set -euo pipefail
export PIP_ROOT_USER_ACTION=ignore
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
if command -v apt-get >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends \
    build-essential pkg-config cmake ninja-build ccache unzip asciidoctor emacs-nox \
    libpcre2-dev libdeflate-dev libicu-dev nlohmann-json3-dev libexpat1-dev libgtest-dev >/dev/null
  # Outside tools that judge writer output in the tests: pdflatex and pdftotext (LaTeX),
  # mandoc and groff (man), LibreOffice (RTF).
  $SUDO apt-get install -y -qq --no-install-recommends \
    texlive-latex-base texlive-latex-recommended texlive-latex-extra texlive-plain-generic lmodern \
    poppler-utils mandoc groff-base libreoffice-writer-nogui >/dev/null
fi
python3 -m pip install -q scikit-build-core pytest html5lib docutils cmarkgfm pyyaml mwparserfromhell
python3 -m pip install -q . "$@"
