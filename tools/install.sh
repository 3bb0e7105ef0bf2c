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
  # Another install may hold the package database (a machine that has just started often runs
  # its own updates; two checkouts may install at once): wait for it instead of failing.
  exec 9>"${TMPDIR:-/tmp}/zurezor-apt.lock"
  flock 9
  apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends \
    build-essential pkg-config cmake ninja-build ccache unzip \
    libpcre2-dev libdeflate-dev libicu-dev nlohmann-json3-dev libexpat1-dev libgtest-dev >/dev/null
  # Outside tools that judge output in the tests (each test skips when its tool is missing).
  apt_get install -y -qq --no-install-recommends \
    texlive-latex-base texlive-latex-recommended texlive-latex-extra texlive-plain-generic lmodern \
    poppler-utils mandoc groff-base libreoffice-writer-nogui asciidoctor emacs-nox \
    libreoffice-math-nogui libxml2-utils w3c-sgml-lib epubcheck dokuwiki php-cli docutils-doc \
    jing docbook-xml docbook5-xml >/dev/null
  # Manual pages for the man reader's corpus test. Slim images exclude /usr/share/man from
  # package installs: lift that exclusion, then reinstall the pages so they land.
  if [ -f /etc/dpkg/dpkg.cfg.d/excludes ]; then
    $SUDO sed -i '/\/usr\/share\/man/d' /etc/dpkg/dpkg.cfg.d/excludes
  fi
  apt_get install -y -qq --reinstall --no-install-recommends manpages manpages-dev >/dev/null
  exec 9>&-
fi
python3 -m pip install -q scikit-build-core pytest pytest-timeout pytest-xdist html5lib docutils cmarkgfm pyyaml nbformat \
  jira2markdown python-docx mwparserfromhell odfpy typst lxml
python3 -m pip install -q . "$@"
