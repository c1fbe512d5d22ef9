#!/bin/sh
# Runs a test program on a virtual X server of its own. Without one to start, the
# test counts as skipped (exit status 77).
for tool in xvfb-run Xvfb xauth; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found: skipped"
    exit 77
  fi
done
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
