#!/bin/sh
# Builds EpubBatch.class (committed, so that a Java runtime without a compiler can run it).
set -e
cd "$(dirname "$0")"
javac --release 11 -cp /usr/share/java/epubcheck.jar EpubBatch.java
