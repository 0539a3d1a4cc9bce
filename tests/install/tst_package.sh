#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Quen Korvelle developers
# Builds the Debian package from this build tree with cpack, unpacks it with
# dpkg-deb and checks what a desktop will find in it: the program, a valid menu
# entry naming it and an installed icon, the icon at every panel size, the
# declared dependencies, plugins included, the copyright, changelog and manual
# page Debian asks for, Debian's hardening in the program, and, where lintian
# is installed, that lintian finds no error, no warning and no hardening tag
# in it.
#
# usage: tst_package.sh <cpack> <build dir> <source dir> <version> <cmake>
set -uo pipefail

cpack=$1 build=$2 source=$3 version=$4 cmake=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog desktop-file-validate od gzip; do
    if ! command -v "$tool" >/dev/null; then
        # In CI every tool is installed by scripts/deps; a missing one is a fault.
        if [[ "${CI:-}" == true ]]; then
            echo "FAIL: $tool is missing (scripts/deps test installs it)"
            exit 1
        fi
        echo "SKIP: $tool is missing (scripts/deps test installs it)"
        exit 77
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The package goes to a folder of the test's own, as does cpack's staging.
# A group-writable umask, as many desktops have, must not reach the package.
umask 0002
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$tmp/out/quen-korvelle_${version}_${arch}.deb
if [[ ! -f "$deb" ]]; then
    ls -l "$tmp/out"
    echo "FAIL: no $(basename "$deb")"
    exit 1
fi
pass "cpack made $(basename "$deb")"

root=$tmp/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quen-korvelle ]] && pass "Package" || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] && pass "Version $version" || fail "Version is '$(field Version)'"
[[ -n $(field Maintainer) ]] && pass "Maintainer" || fail "no Maintainer"
[[ -n $(field Description) ]] && pass "Description" || fail "no Description"
[[ $(field Section) =~ ^(mail|net)$ ]] && pass "Section" || fail "Section is '$(field Section)'"
depends=$(field Depends)
echo "Depends: $depends"
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libqt6serialport6 \
           libqt6svg6 qt6-qpa-plugins libqt6keychain1 libsecret-1-0 libc6; do
    # A whole package name in the comma-separated list, with or without a version.
    if [[ ",$depends," =~ ,\ *$dep(\ \([^\)]*\))?\ *, ]]; then
        pass "Depends names $dep"
    else
        fail "Depends lacks $dep"
    fi
done

# The program.
program=$root/usr/bin/quen-korvelle
if [[ -f "$program" && -x "$program" && $(od -An -tx1 -N4 "$program" | tr -d ' \n') == 7f454c46 ]]; then
    pass "usr/bin/quen-korvelle is an executable ELF file"
else
    fail "usr/bin/quen-korvelle is missing, not executable or not a program"
fi

# The menu entry.
entry=$root/usr/share/applications/quen-korvelle.desktop
if [[ ! -f "$entry" ]]; then
    fail "no usr/share/applications/quen-korvelle.desktop"
else
    out=$(desktop-file-validate "$entry" 2>&1)
    if [[ $? -eq 0 && -z "$out" ]]; then pass "desktop-file-validate"; else fail "desktop-file-validate: $out"; fi
    key() { sed -n "s/^$1=//p" "$entry" | head -n1; }
    for k in Type Name GenericName Comment Categories Terminal StartupNotify; do
        [[ -n $(key "$k") ]] && pass "entry has $k" || fail "entry lacks $k"
    done
    [[ $(key Type) == Application ]] || fail "Type is '$(key Type)'"
    [[ $(key Name) == "Quen Korvelle" ]] || fail "Name is '$(key Name)'"
    [[ $(key Terminal) == false ]] || fail "Terminal is '$(key Terminal)'"
    [[ $(key Categories) == *Network\;* && $(key Categories) == *Email\;* ]] || fail "Categories is '$(key Categories)'"
    # The command the menu runs, looked up the way a desktop does: on PATH,
    # which holds /usr/bin.
    exec_word=$(key Exec)
    exec_word=${exec_word%% *}
    case "$exec_word" in
        /*) exec_file=$root$exec_word ;;
        *) exec_file=$root/usr/bin/$exec_word ;;
    esac
    [[ "$exec_file" == "$program" ]] && pass "Exec runs usr/bin/quen-korvelle" || fail "Exec is '$(key Exec)'"

    icon=$(key Icon)
    hicolor=$root/usr/share/icons/hicolor
    svg=$hicolor/scalable/apps/$icon.svg
    if [[ -n "$icon" && "$icon" != */* && -f "$svg" ]] && grep -q '<svg' "$svg"; then
        pass "Icon $icon is installed as scalable/apps/$icon.svg"
    else
        fail "Icon '$icon' has no scalable SVG"
    fi
    for n in 16 22 24 32 48 64 128 256; do
        png=$hicolor/${n}x${n}/apps/$icon.png
        if [[ ! -f "$png" ]]; then
            fail "no ${n}x${n}/apps/$icon.png"
            continue
        fi
        # The PNG signature, then the IHDR chunk's width and height.
        signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
        width=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
        height=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
        if [[ $signature == 89504e470d0a1a0a && $width -eq $n && $height -eq $n ]]; then
            pass "${n}x${n}/apps/$icon.png is a $n by $n PNG"
        else
            fail "${n}x${n}/apps/$icon.png is ${width}x${height}, signature $signature"
        fi
    done
fi

# The help pages, where the tree has them.
if [[ -d "$source/data/help" ]]; then
    while IFS= read -r -d '' f; do
        rel=${f#"$source/data/help/"}
        cmp -s "$f" "$root/usr/share/quen-korvelle/help/$rel" && pass "help $rel" || fail "help $rel not installed"
    done < <(find "$source/data/help" -type f -print0)
fi

# What Debian asks of every package. The changelog's newest entry is the
# version being packaged: a version raised without an entry fails here.
doc=$root/usr/share/doc/quen-korvelle
if [[ -f $doc/copyright ]] && grep -q '^License: GPL-3+$' "$doc/copyright" \
    && grep -q '/usr/share/common-licenses/GPL-3' "$doc/copyright"; then
    pass "copyright: GPL-3+, pointing to /usr/share/common-licenses/GPL-3"
else
    fail "no copyright naming GPL-3+ and /usr/share/common-licenses/GPL-3"
fi
if gzip -dc "$doc/changelog.gz" >"$tmp/changelog" 2>/dev/null \
    && [[ $(dpkg-parsechangelog -l "$tmp/changelog" -S Version 2>/dev/null) == "$version" ]]; then
    pass "changelog.gz starts at version $version"
else
    fail "changelog.gz is missing or does not start at version $version"
fi
gzip -t "$root/usr/share/man/man1/quen-korvelle.1.gz" 2>/dev/null && pass "manual page" || fail "no manual page"
[[ $(field Recommends) == *qt6-wayland* ]] && pass "Recommends qt6-wayland" || fail "Recommends is '$(field Recommends)'"

if command -v lintian >/dev/null; then
    # --allow-root: tests may run as root (a CI container, a chroot);
    # --no-cfg: a lintianrc of the user's own does not change the verdict;
    # --display-info: the hardening tags are of that level;
    # --show-overrides: what the package overrides is shown as O:.
    # Lintian works offline.
    out=$(lintian --allow-root --no-cfg --display-info --show-overrides "$deb" 2>&1)
    status=$?
    if [[ $status -eq 0 ]] && ! grep -q '^[EW]: ' <<<"$out"; then
        pass "lintian: no error and no warning"
    else
        echo "$out"
        fail "lintian (exit $status)"
    fi
    # The one override, where the fortified build leaves no checked call to
    # see (packaging/lintian-overrides): the flags themselves are checked
    # below, on the commands of the package's own builds.
    hardening=$(grep -E '^[EWI]: .* hardening-' <<<"$out")
    overridden=$(grep -E '^O: ' <<<"$out" | grep -v ' hardening-no-fortify-functions \[usr/bin/quen-korvelle\]$')
    if [[ -z $hardening && -z $overridden ]]; then
        pass "lintian: no hardening tag"
    else
        fail "lintian's hardening tags and overrides: $hardening $overridden"
    fi
elif [[ "${CI:-}" == true ]]; then
    fail "lintian is missing (scripts/deps test installs it)"
else
    echo "SKIP: lintian is missing (scripts/deps test installs it)"
fi

# Debian's hardening in the commands of a build for the package (Release, as
# the README makes it) and of one made without a type, configured only. (A
# debug build, this test's own maybe, is not fortified: glibc fortifies only
# optimised code.)
for type in Release ""; do
    dir=$tmp/configure-${type:-none}
    if ! "$cmake" -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DKORVELLE_TESTS=OFF \
        >"$dir.log" 2>&1; then
        cat "$dir.log"
        fail "configuring a ${type:-typeless} build"
        continue
    fi
    compile=$(grep -o '"command": "[^"]*src/main.cpp"' "$dir/compile_commands.json")
    link=$(grep -A3 '^build src/quen-korvelle:' "$dir/build.ninja" | grep 'LINK_FLAGS')
    missing=
    for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fPIE; do
        [[ " ${compile#*: \"} " == *" $flag "* ]] || missing+=" $flag"
    done
    # Fortified only where optimised.
    [[ " $compile " =~ \ -O[1-3s]\  ]] || missing+=" -O"
    for flag in -Wl,-z,relro -Wl,-z,now -pie; do
        [[ " $link " == *" $flag "* ]] || missing+=" $flag"
    done
    [[ -z $missing ]] && pass "a ${type:-typeless} build is hardened" || fail "a ${type:-typeless} build lacks$missing"
done

# Nothing outside /usr: a package owns no files elsewhere.
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z "$outside" ]] && pass "everything under usr" || fail "files outside usr: $outside"

if [[ $failures -ne 0 ]]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
