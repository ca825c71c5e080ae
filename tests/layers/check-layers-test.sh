#!/usr/bin/env bash
# The layering check passes on the tree and fails on each kind of wrong
# include, in a small tree made for the purpose.
set -euo pipefail
script=$1
root=$2
"$script" "$root"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
make_tree() {
    rm -rf "$tmp/t"
    mkdir -p "$tmp/t/src/link" "$tmp/t/src/core" "$tmp/t/src/ui" "$tmp/t/src/live" "$tmp/t/src/app" "$tmp/t/sim" "$tmp/t/cli"
    printf '#include "link/frame.h"\n#include "core/boxvalue.h"\n' > "$tmp/t/src/live/livereading.cpp"
    echo '#include "ui/widgets.h"' > "$tmp/t/src/live/livepanel.cpp"
    printf 'vetrel_library(vetrel_live_core\n    SOURCES livereading.cpp\n    LINKS vetrel_link)\n' > "$tmp/t/src/live/CMakeLists.txt"
    echo '#include "live/livepanel.h"' > "$tmp/t/src/app/mainwindow.cpp"
    echo '#include "link/frame.h"' > "$tmp/t/sim/recorder.cpp"
    printf '#include "cli/session.h"\n#include "link/frame.h"\n#include "live/livereading.h"\n' > "$tmp/t/cli/read.cpp"
}
expect_fail() {
    local what=$1
    if out=$("$script" "$tmp/t" 2>&1); then
        echo "check-layers passed although $what" >&2
        exit 1
    fi
    echo "ok: $what -> $out"
}

make_tree
"$script" "$tmp/t"

make_tree; echo '#include "ui/lampstack.h"' > "$tmp/t/src/link/frame.h"
expect_fail "a link file includes a ui header"
make_tree; echo '#include "app/mainwindow.h"' > "$tmp/t/src/live/livepanel.cpp"
expect_fail "a feature includes app"
make_tree; echo '#include "device/clockpanel.h"' > "$tmp/t/src/live/livepanel.cpp"
expect_fail "a feature includes another feature"
make_tree; echo '#include "ui/widgets.h"' > "$tmp/t/src/live/livereading.cpp"
expect_fail "widget-free feature code includes ui"
make_tree; echo '#include "core/settingsfiles.h"' > "$tmp/t/src/link/frame.h"
expect_fail "a link file includes core"
make_tree; echo '#include "ui/widgets.h"' > "$tmp/t/src/core/sharedstate.h"
expect_fail "a core file includes ui"
make_tree; echo '#include <QWidget>' > "$tmp/t/src/core/sharedstate.h"
expect_fail "a core file includes a widget header"
make_tree; echo '#include "core/clock.h"' > "$tmp/t/sim/recorder.cpp"
expect_fail "the simulator includes core"
make_tree; echo '#include <QWidget>' > "$tmp/t/src/live/livereading.cpp"
expect_fail "widget-free feature code includes a widget header"
make_tree; echo '#include "ui/widgets.h"' > "$tmp/t/sim/recorder.cpp"
expect_fail "the simulator includes ui"
make_tree; echo '#include "live/livepanel.h"' >> "$tmp/t/cli/read.cpp"
expect_fail "the command-line tool includes a feature's panel"
make_tree; echo '#include "ui/pageview.h"' >> "$tmp/t/cli/read.cpp"
expect_fail "the command-line tool includes ui"
make_tree; echo '#include <QWidget>' >> "$tmp/t/cli/read.cpp"
expect_fail "the command-line tool includes a widget header"
