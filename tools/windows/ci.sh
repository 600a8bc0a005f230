#!/bin/bash
# The Windows build, tested: cross-built with mingw-w64 into build-win,
# the unit tests run under Wine, the whole end-to-end suite of a host build
# run against valdrix.exe in a Windows console under Wine (through the
# console driver, tools/windows/console_driver), valdrix.exe in tmux
# through Wine's own terminal backend, and the ZIP package made and
# checked: what it holds, its texts in CR LF and written for Windows, and
# valdrix.exe --help from it under Wine.
#
#   bash tools/windows/ci.sh            (from anywhere in the source tree)
#
# Installs what it needs from the Debian archive when missing. Prints how
# long each step took.
set -euo pipefail

cd "$(dirname "$0")/../.."
source_dir=$PWD
jobs=${VALDRIX_JOBS:-6}
win_build=${VALDRIX_WINDOWS_BUILD:-build-win}
host_build=${VALDRIX_HOST_BUILD:-build-win-host}

step_started=0
step() {
    local now
    now=$(date +%s)
    if [ "$step_started" -ne 0 ]; then echo "== done in $((now - step_started)) s"; fi
    step_started=$now
    if [ $# -gt 0 ]; then echo "== $*"; fi
}

step "packages"
needed=()
for package in make cmake g++ g++-mingw-w64-x86-64-posix wine wine64 tmux libgtest-dev libncurses-dev python3; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || needed+=("$package")
done
if [ ${#needed[@]} -gt 0 ]; then
    echo "installing: ${needed[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${needed[@]}"
fi

# One Wine prefix for the whole run, made once: its first start is slow.
# The build needs it too (the test programs list their tests under Wine).
export WINEPREFIX=${WINEPREFIX:-$source_dir/$win_build/wineprefix}
export WINEDEBUG=-all
step "wine prefix $WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
[ -e "$WINEPREFIX/system.reg" ] || wineboot -i > /dev/null 2>&1 || true
# The server and Wine's own session processes (services, devices)
# started here, their output nowhere: started by a test, they would hold
# its output open, and ctest would wait for them.
wineserver -k 2>/dev/null || true
wineserver -p < /dev/null > /dev/null 2>&1
wineboot < /dev/null > /dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT

step "cross build ($win_build)"
cmake -S . -B "$win_build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_TESTING=ON -DVALDRIX_WERROR=ON > /dev/null
cmake --build "$win_build" -j"$jobs"
ls -l "$win_build/valdrix.exe"

# KeyDispatch.ManyPageChangesOnASmallStack guards the stack's depth over
# thousands of page changes, each a reload of the file: minutes under
# Wine, and the Linux suite checks the same depth already.
step "unit tests under Wine"
ctest --test-dir "$win_build" -j"$jobs" --output-on-failure --no-tests=error \
      -E '^KeyDispatch\.ManyPageChangesOnASmallStack$'

# The end-to-end suite registered for the Windows console (.Win80x25 and
# .Win80x24, each case in a console of its own) and the tests of
# valdrix.exe in tmux: all labelled wine.
step "valdrix.exe under Wine: the end-to-end suite in the Windows console, and in tmux (host build $host_build)"
cmake -S . -B "$host_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DVALDRIX_WERROR=ON -DVALDRIX_BENCHMARKS=OFF \
      > /dev/null
cmake --build "$host_build" -j"$jobs" --target test_e2e test_wine
ls -l "$win_build/console_driver.exe"
VALDRIX_WINDOWS_BINARY="$source_dir/$win_build/valdrix.exe" VALDRIX_CONSOLE_DRIVER="$source_dir/$win_build/console_driver.exe" \
    ctest --test-dir "$host_build" -L wine -j"$jobs" --output-on-failure --no-tests=error

step "package"
(cd "$win_build" && cpack -G ZIP)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
zip="$win_build/valdrix-$version-win64.zip"
ls -l "$zip"

# What a Windows user unpacks: the program, README.txt and the manual
# valdrix.txt written for Windows, the licence and the sample; the texts
# with CR LF line ends and no word of the Linux build's; --help from the
# unpacked program describing Windows.
step "the ZIP's contents"
fail() { echo "windows ci: $*" >&2; exit 1; }
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"; wineserver -k 2>/dev/null || true' EXIT
(cd "$unpacked" && cmake -E tar xf "$source_dir/$zip")
listing=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
echo "$zip: $listing"
[ "$listing" = "LICENSE README.txt SELVADON.DEF valdrix.exe valdrix.txt " ] || fail "the ZIP holds: $listing"
cmp -s examples/SELVADON.DEF "$unpacked/SELVADON.DEF" || fail "the ZIP's sample differs from examples/SELVADON.DEF"
linux_words='apt-get|man valdrix|TERM=|terminfo|ESCDELAY|LC_ALL|\$HOME|SIGHUP|/tmp|tmux'
for text in README.txt valdrix.txt LICENSE; do
    file="$unpacked/$text"
    # Every line ends with CR LF, the last one too.
    lf=$(tr -cd '\n' < "$file" | wc -c)
    crlf=$(grep -c $'\r$' "$file" || true)
    [ "$lf" -gt 0 ] && [ "$lf" -eq "$crlf" ] || fail "$text: $crlf of $lf lines end with CR LF"
    [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$text does not end with CR LF"
    if grep -Eqn "$linux_words" "$file"; then
        grep -En "$linux_words" "$file" >&2
        fail "$text names the Linux build's things"
    fi
done
grep -qF "Valdrix $version for Windows" "$unpacked/README.txt" || fail "README.txt does not name version $version"
grep -qF "Valdrix $version for Windows" "$unpacked/valdrix.txt" || fail "valdrix.txt does not name version $version"
help=$(cd "$unpacked" && wine ./valdrix.exe --help 2>&1 | tr -d '\r')
printf '%s\n' "$help" | head -n 6
if grep -Eq 'terminfo|TERM|ESCDELAY|LC_|man valdrix' <<<"$help"; then fail "valdrix.exe --help names the terminal's things: $help"; fi
grep -qF 'valdrix.txt' <<<"$help" || fail "valdrix.exe --help does not point to valdrix.txt"
grep -qF 'To leave without saving' <<<"$help" || fail "valdrix.exe --help does not say how to leave without saving"
echo "the ZIP holds what a Windows user needs, its texts in CR LF"
step
