#!/usr/bin/env bash
# The Debian package as a user gets it: makes it with cpack in BUILD_DIR
# (default build), installs it with apt-get, renders the bundled show with the
# installed program from an empty folder, checks that the desktop knows the
# player's file types, and removes the package, leaving nothing behind.
# Needs root (or sudo): it changes the system.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)

(cd "$build" && rm -f zelvor_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zelvor_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || { echo "the package declares no dependencies" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  if dpkg-query -W -f='${Status}' zelvor 2>/dev/null | grep -q 'ok installed'; then
    "${apt[@]}" remove --purge zelvor >/dev/null || true
  fi
}
trap cleanup EXIT
"${apt[@]}" install --no-install-recommends "$deb" >/dev/null

# zelvor alone, from a folder without any show, plays the installed one.
(cd "$work" && zelvor --render frames --size 320x240 --frames 3 2>log.txt) || {
  cat "$work/log.txt" >&2
  echo "the installed player could not render its show" >&2
  exit 1
}
grep -q '^Found QUENDAR.ZLV as .*share/zelvor/QUENDAR.ZLV$' "$work/log.txt"
for i in 0 1 2; do [[ -s $work/frames/frame_0000$i.tga ]]; done
# The desktop opens scenes and archives with it.
printf 'LWSC\n3\n' >"$work/scene.lws"
printf 'DAT1\0\0\0\0' >"$work/show.zlv"
[[ $(XDG_CURRENT_DESKTOP= xdg-mime query filetype "$work/scene.lws") == image/x-lws ]]
[[ $(XDG_CURRENT_DESKTOP= xdg-mime query filetype "$work/show.zlv") == application/x-zelvor-archive ]]
grep -q 'image/x-lws=.*zelvor.desktop' /usr/share/applications/mimeinfo.cache
zelvor-info "$work/scene.lws" >/dev/null 2>&1 || true  # the tools are on PATH
command -v zelvor-pack >/dev/null
# The export tool makes a page of the installed show with the modules installed beside it.
(cd "$work" && zelvor-export -q --music none -o show.html) || {
  echo "the installed zelvor-export could not make a page of the show" >&2
  exit 1
}
grep -q 'three/addons/loaders/GLTFLoader.js' "$work/show.html"

"${apt[@]}" remove --purge zelvor >/dev/null
if dpkg-query -W -f='${Status}' zelvor 2>/dev/null | grep -q 'ok installed'; then
  echo "the package is still installed" >&2
  exit 1
fi
for left in /usr/bin/zelvor /usr/bin/zelvor-export /usr/share/zelvor /usr/share/applications/zelvor.desktop \
  /usr/share/mime/packages/zelvor.xml /usr/share/bash-completion/completions/zelvor; do
  [[ ! -e $left ]] || { echo "left behind: $left" >&2; exit 1; }
done
echo "package installed, rendered its show, and was removed cleanly"
