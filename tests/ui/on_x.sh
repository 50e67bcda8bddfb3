#!/usr/bin/env bash
# Runs a window test on a real X server: a private Xvfb with a window manager (openbox), Qt on
# xcb, so that X11 key bindings, fonts, dialogs and window placement are the desktop's own.
set -euo pipefail
source "$(dirname "$0")/../support/xsession.sh"
work=$(mktemp -d /tmp/favscripts-onx-XXXXXX)
trap 'stop_x_session; wait 2>/dev/null || true; rm -rf "$work"' EXIT
start_x_session "$work"
export QT_QPA_PLATFORM=xcb
"$@"
