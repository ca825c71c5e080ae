#!/usr/bin/env bash
# scripts/install-deps on a machine that has every package: it ends with
# exit 0, calls no apt and needs no root. It runs as an unprivileged user
# (nobody, when the test runs as root) with apt-get, apt and sudo replaced
# by stubs that fail loudly. Exit 77 (skipped) when this machine lacks a
# real package; a name that is only virtual fails, since it never shows as
# installed and would make every run install.
set -euo pipefail
script=$1

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# No version of its own, but provided by another package.
virtual() {
    apt-cache showpkg "$1" 2>/dev/null | awk '
        /^Versions:/ { section = "v"; next }
        /^Reverse Depends:/ { section = ""; next }
        /^Reverse Provides:/ { section = "p"; next }
        section == "v" && NF > 0 { versions++ }
        section == "p" && NF > 0 { provided++ }
        END { exit !(versions == 0 && provided > 0) }'
}

# Prints why the package list of a copy of the script cannot be checked
# here; returns 1 for a virtual name, 77 for a package this machine lacks.
check_list() {
    local status=0 p
    while read -r p; do
        installed "$p" && continue
        if virtual "$p"; then
            echo "install-deps-test: $p is a virtual package; name the package that provides it" >&2
            return 1
        fi
        echo "install-deps-test: $p is not installed here" >&2
        status=77
    done < <("$1" --list)
    return $status
}

status=0
check_list "$script" || status=$?
[ $status -eq 0 ] || exit $status

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
for tool in apt-get apt sudo; do
    printf '#!/bin/sh\necho "install-deps-test: %s was called: $*" >&2\ntouch %s/called\nexit 97\n' \
        "$tool" "$tmp" > "$tmp/bin/$tool"
done
cp "$script" "$tmp/install-deps"
chmod 755 "$tmp" "$tmp/bin" "$tmp/bin/"* "$tmp/install-deps"
chmod 777 "$tmp"

run=(env -i PATH="$tmp/bin:/usr/bin:/bin" HOME=/nonexistent LANG=C.UTF-8 bash "$tmp/install-deps")
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run[@]}")
    user=nobody
fi
out=$("${run[@]}" 2>&1) || { echo "install-deps failed as an unprivileged user:" >&2; echo "$out" >&2; exit 1; }
if [ -e "$tmp/called" ]; then
    echo "install-deps called apt or sudo although everything is installed:" >&2
    echo "$out" >&2
    exit 1
fi
echo "ok: install-deps as $user, no apt call"

# The check itself catches a virtual name, where this machine has one.
if virtual libqt6serialport6-dev; then
    sed 's/^packages=(/packages=(\n    libqt6serialport6-dev/' "$script" > "$tmp/with-virtual"
    chmod 755 "$tmp/with-virtual"
    if check_list "$tmp/with-virtual" 2>/dev/null; then
        echo "install-deps-test did not catch the virtual name libqt6serialport6-dev" >&2
        exit 1
    fi
    echo "ok: a virtual package name is caught"
fi
