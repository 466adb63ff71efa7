#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, if any is missing.
# The CPU engine must be Unicorn 2.1 or newer. Where the distribution's own package is older
# (bookworm has 2.0.1), the newer release's two packages are fetched with apt into a private state
# folder and unpacked into build/unicorn; CMake links that copy and the system stays as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=(cmake g++ make pkg-config nasm libboost-context-dev libncurses-dev
          libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libcapstone-dev libzydis-dev libdistorm3-dev
          clang libclang-rt-14-dev
          console-setup-linux zlib1g-dev  # the console fonts the character generator is made from
          libsdl2-dev xvfb  # the window front end, and a display for its tests and screenshots
          python3)          # scripts/include-graph
unicorn_needed=2.1
unicorn_suite=trixie   # the first Debian release with Unicorn 2.1
unicorn_prefix="$root/build/unicorn"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# The version apt would install of a package, without its epoch and Debian revision.
candidate() { apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *\([0-9]*:\)\{0,1\}\([0-9.]*\).*/\2/p'; }
new_enough() { [ -n "$1" ] && dpkg --compare-versions "$1" ge "$unicorn_needed"; }

updated=0
apt_update() {
  if [ "$updated" = 0 ]; then $sudo apt-get update -qq; updated=1; fi
}

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
system_unicorn=$(candidate libunicorn-dev)
if ! new_enough "$system_unicorn" && [ ! -f "$unicorn_prefix/.complete" ]; then
  apt_update   # a fresh machine may not know its candidates yet
  system_unicorn=$(candidate libunicorn-dev)
fi
if new_enough "$system_unicorn"; then
  installed libunicorn-dev || missing+=(libunicorn-dev)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  apt_update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
fi
if new_enough "$system_unicorn" || [ -f "$unicorn_prefix/.complete" ]; then exit 0; fi

# The mirror the machine's own sources name for its release.
. /etc/os-release
mirror=$(apt-get indextargets --format '$(SITE) $(RELEASE)' 2>/dev/null |
         awk -v rel="${VERSION_CODENAME:-}" '$2 == rel { print $1; exit }')
mirror=${mirror:-http://deb.debian.org/debian}
echo "fetching Unicorn $unicorn_needed from $mirror $unicorn_suite into $unicorn_prefix" >&2
state="$root/build/unicorn-apt"
rm -rf "$state" "$unicorn_prefix"
mkdir -p "$state/sources.d" "$state/lists/partial" "$state/cache/archives/partial" "$state/debs"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $unicorn_suite main" \
  >"$state/sources.list"
apt_private=(-o "Dir::Etc::sourcelist=$state/sources.list" -o "Dir::Etc::sourceparts=$state/sources.d"
             -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
apt-get "${apt_private[@]}" update -qq >&2
(cd "$state/debs" && apt-get "${apt_private[@]}" download libunicorn2t64 libunicorn-dev >&2)
for deb in "$state/debs"/*.deb; do dpkg -x "$deb" "$unicorn_prefix"; done
# The packaged unicorn.pc names /usr: pointed at /usr, pkg-config would hand back the system's
# older headers and library.
pc=$(find "$unicorn_prefix" -name unicorn.pc | head -n 1)
[ -n "$pc" ] || { echo "no unicorn.pc in the fetched packages" >&2; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
sed -i -e "s|^prefix=.*|prefix=$unicorn_prefix/usr|" -e "s|^libdir=.*|libdir=$libdir|" \
       -e "s|^includedir=.*|includedir=$unicorn_prefix/usr/include|" "$pc"
ln -sfn "$(dirname "$pc")" "$unicorn_prefix/pkgconfig"
rm -rf "$state"
touch "$unicorn_prefix/.complete"
