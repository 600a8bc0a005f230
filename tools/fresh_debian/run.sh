#!/usr/bin/env bash
# The README's quick start on a fresh Debian 12: a minimal root made with
# debootstrap (--variant=minbase) from the Debian archive apt uses here,
# then, in a chroot in a private mount namespace:
#
#   1. the README's first apt-get line, and its build-and-run command: the
#      program alone builds, opens the copy of the sample, ESC and Enter
#      save it unchanged, and the exit status is 0;
#   2. the README's second apt-get line, and its test command in the same
#      build directory: every test passes, the configuration warns of
#      nothing missing, no test is skipped but for the reasons that have
#      nothing to do with a tool (row 25 at 80 x 24; no Windows build), and
#      with a host build given, the same tests exist as there.
#
#   bash tools/fresh_debian/run.sh [HOST_BUILD_DIR]     (as root)
#
# The lines are taken from README.md's quick start as they stand (the
# indented lines that start with "apt-get install " and with
# "cmake -S . -B build "), so the README is what is tested. The packages
# come through the host's package cache (/var/cache/apt/archives, shared
# with the root by a bind mount), which keeps a second run quick. Needs
# debootstrap; the root is removed at the end.
set -euo pipefail

cd "$(dirname "$0")/../.."
source_dir=$PWD
host_build=${1:-}
started=$SECONDS
say() { echo "fresh debian: $*"; }
fail() { echo "fresh debian: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, mounts)"
command -v debootstrap >/dev/null || fail "debootstrap is not installed"

# --- The README's lines ------------------------------------------------------
quick_start=$(awk '/^## Quick start/ { on = 1; next } /^## / { on = 0 } on' README.md)
mapfile -t installs < <(sed -n 's/^    apt-get install \(.*\)$/\1/p' <<<"$quick_start")
mapfile -t commands < <(sed -n 's/^    \(cmake -S \. -B build .*\)$/\1/p' <<<"$quick_start")
[ ${#installs[@]} -eq 2 ] || fail "README's quick start has ${#installs[@]} apt-get install lines, not 2"
[ ${#commands[@]} -eq 2 ] || fail "README's quick start has ${#commands[@]} build commands, not 2"
build_packages=${installs[0]}
test_packages=${installs[1]}
build_and_run=${commands[0]}
build_and_test=${commands[1]}
case "$build_and_run" in *"./build/valdrix menu.def") ;; *) fail "the first command does not run ./build/valdrix menu.def" ;; esac
case "$build_and_test" in *"ctest --test-dir build"*) ;; *) fail "the second command does not run ctest" ;; esac
say "packages to build and run: $build_packages"
say "packages for the tests: $test_packages"

# --- The mirror: the Debian archive apt uses here ---------------------------
mirror=${VALDRIX_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
  # deb822 .sources paragraphs with the suite bookworm, then one-line entries.
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
    /^[[:space:]]*$/ { if (uri != "" && suites ~ /(^| )bookworm( |$)/ && !done) { print uri; done = 1 } uri = ""; suites = ""; next }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { $1 = ""; suites = $0 " " }
    END { if (uri != "" && suites ~ /(^| )bookworm( |$)/ && !done) print uri }' | head -n 1)
fi
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
           awk '$1 == "deb" { for (i = 2; i < NF; i++) if ($i !~ /^\[/ && $(i + 1) == "bookworm") { print $i; exit } }')
fi
[ -n "$mirror" ] || fail "no Debian archive for bookworm in /etc/apt/sources.list*"
say "mirror: $mirror"

# --- The root ---------------------------------------------------------------
cache=/var/cache/apt/archives
mkdir -p "$cache/partial"
root=$(mktemp -d /tmp/valdrix-fresh-debian.XXXXXX)
# The namespace's mounts end with it; only then is the root removed
# (VALDRIX_FRESH_DEBIAN_KEEP=1 keeps it, to look into).
if [ "${VALDRIX_FRESH_DEBIAN_KEEP:-}" = 1 ]; then
  trap 'echo "fresh debian: the root is kept in $root"' EXIT
else
  trap 'rm -rf --one-file-system "$root"' EXIT
fi
step=$SECONDS
debootstrap --variant=minbase --cache-dir="$cache" bookworm "$root/root" "$mirror" >"$root/debootstrap.log" 2>&1 ||
  { tail -n 30 "$root/debootstrap.log" >&2; fail "debootstrap failed"; }
say "debootstrap --variant=minbase bookworm: $((SECONDS - step)) s"
base_packages=$(chroot "$root/root" dpkg-query -W -f '${binary:Package}\n' | wc -l)
say "the root has $base_packages packages"

# The source tree as a clone has it (the tracked files), without builds.
mkdir -p "$root/root/root/valdrix"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$root/root/root/valdrix"
else
  tar --exclude-vcs --exclude='./build*' -cf - . | tar -xf - -C "$root/root/root/valdrix"
fi
cp /etc/resolv.conf "$root/root/etc/resolv.conf" 2>/dev/null || true

# What runs inside: as root, in the source tree, with a login's environment.
cat >"$root/root/root/inside.sh" <<'INSIDE'
#!/bin/bash
set -euo pipefail
stage=$1
cd /root/valdrix
export DEBIAN_FRONTEND=noninteractive
install() {
  # The line as the README gives it, without the recommended packages:
  # what it names must be enough.
  apt-get install -y -qq --no-install-recommends $1 >/root/apt-$stage.log 2>&1 ||
    { tail -n 30 /root/apt-$stage.log >&2; echo "fresh debian: apt-get install $1 failed" >&2; exit 1; }
}
case "$stage" in
build)
  apt-get update -qq >/root/apt-update.log 2>&1 || { cat /root/apt-update.log >&2; exit 1; }
  install "$BUILD_PACKAGES"
  # The editor needs a terminal: script gives it one (80 x 24 from the
  # terminfo entry, as the pseudo-terminal has no size), and the keys
  # come once its screens show: ESC, then Enter at the title question.
  rm -f /root/typescript /root/keys /root/status
  mkfifo /root/keys
  ( set +e; script -qfec "$BUILD_AND_RUN" /root/typescript </root/keys >/dev/null 2>&1; echo $? >/root/status ) &
  exec 3>/root/keys
  wait_for() {  # text, seconds
    local i
    for ((i = 0; i < $2 * 10; i++)); do
      grep -aqF "$1" /root/typescript 2>/dev/null && return 0
      [ -e /root/status ] && return 1
      sleep 0.1
    done
    return 1
  }
  wait_for "SHIFT F1 For Help" 900 || { cat /root/typescript >&2; echo "fresh debian: the editor did not show its page" >&2; exit 1; }
  sleep 0.5
  printf '\033' >&3
  wait_for "Enter A Menu Title:" 20 || { cat /root/typescript >&2; echo "fresh debian: ESC did not ask for the title" >&2; exit 1; }
  sleep 0.5
  printf '\r' >&3
  for ((i = 0; i < 200; i++)); do [ -s /root/status ] && break; sleep 0.1; done
  exec 3>&-
  [ -s /root/status ] || { echo "fresh debian: the editor did not end" >&2; exit 1; }
  status=$(cat /root/status)
  grep -a -q "Built target valdrix" /root/typescript || { echo "fresh debian: no build of valdrix seen" >&2; exit 1; }
  [ "$status" -eq 0 ] || { cat /root/typescript >&2; echo "fresh debian: the first command ended with $status" >&2; exit 1; }
  cmp examples/SELVADON.DEF menu.def || { echo "fresh debian: the saved copy differs from the sample" >&2; exit 1; }
  # Only the program was built: no test program, no GoogleTest.
  if compgen -G 'build/test_*' >/dev/null; then echo "fresh debian: the first command built tests" >&2; exit 1; fi
  ;;
test)
  install "$TEST_PACKAGES"
  bash -c "$BUILD_AND_TEST" >/root/test.log 2>&1 || { tail -n 80 /root/test.log >&2; echo "fresh debian: the test command failed" >&2; exit 1; }
  tail -n 3 /root/test.log
  # Every test's output, before ctest -N writes its own log there.
  cp build/Testing/Temporary/LastTest.log /root/tests.log
  ctest --test-dir build -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort >/root/tests.list
  ;;
esac
INSIDE
chmod +x "$root/root/root/inside.sh"

# One stage in the chroot, in a mount namespace of its own: the root made a
# mount of its own (as / is on a machine, so that the tests can make their
# mounts private), /proc, /dev (its pseudo-terminals for the editor and
# tmux) and the package cache mounted there only, gone when the stage ends.
in_root() {
  unshare --mount --propagation private env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root TERM=xterm BUILD_PACKAGES="$build_packages" TEST_PACKAGES="$test_packages" \
    BUILD_AND_RUN="$build_and_run" BUILD_AND_TEST="$build_and_test" ROOT="$root/root" CACHE="$cache" STAGE="$1" \
    bash -c '
      set -e
      mount --bind "$ROOT" "$ROOT"
      mount -t proc proc "$ROOT/proc"
      mount --rbind /dev "$ROOT/dev"
      mount --make-rslave "$ROOT/dev"
      mount --bind "$CACHE" "$ROOT/var/cache/apt/archives"
      exec chroot "$ROOT" /root/inside.sh "$STAGE"'
}

step=$SECONDS
in_root build
say "README line 1 and the build-and-run command: $((SECONDS - step)) s (the copy saved, exit status 0)"
[ ! -e "$root/root/root/valdrix/build/test_e2e" ] || fail "the build-and-run command built the tests"

step=$SECONDS
in_root test
say "README line 2 and the test command: $((SECONDS - step)) s"
log=$root/root/root/test.log

# Nothing missing at configure time: every warning names something the
# README's line should have brought.
if grep -q "CMake Warning" "$log"; then
  grep -A4 "CMake Warning" "$log" >&2
  fail "the configuration warns with the README's packages"
fi
# No test skipped for a missing tool: the only reasons allowed are the
# terminal's 24 rows and the Windows build that is not there.
last=$root/root/root/tests.log
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
# GoogleTest writes the reason on the line after "FILE:LINE: Skipped"; the
# tests CMake stands in for without Python write "skipped: REASON".
reasons=$(awk '/: Skipped$/ { if ((getline line) > 0) print line } /^skipped: / { print }' "$last" | sort | uniq -c)
[ -z "$reasons" ] || say "skipped, by reason:"$'\n'"$reasons"
# Reasons that no package brings: a terminal of 24 rows, the Windows
# build that is not there, and what only the Windows console or only a
# terminal has (the reasons that name Windows or Wine).
allowed='^(about row 25, which a terminal of 24 rows does not show|VALDRIX_WINDOWS_BINARY names no valdrix.exe|a terminal has no Ctrl-Break key|no terminal: the same at every size|.*(Windows|Wine).*)$'
others=$(awk '/: Skipped$/ { if ((getline line) > 0) print line } /^skipped: / { print }' "$last" | grep -Ev "$allowed" | sort -u || true)
[ -z "$others" ] || fail "tests skipped for a reason the README's packages should have removed: $others"
say "$(wc -l <"$root/root/root/tests.list") tests, $(grep -c . <<<"$skipped" || true) skipped (24 rows, no Windows build)"
# The same tests as the host's build, none missing.
if [ -n "$host_build" ]; then
  ctest --test-dir "$host_build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort >"$root/host-tests.list"
  if ! diff "$root/host-tests.list" "$root/root/root/tests.list" >"$root/tests.diff"; then
    cat "$root/tests.diff" >&2
    fail "the fresh root's tests differ from those of $host_build"
  fi
  say "the same tests as $host_build"
fi
say "done in $((SECONDS - started)) s"
