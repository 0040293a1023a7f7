#!/usr/bin/env bash
# Installs whatever of the named package lists is missing (Debian, as root
# or through sudo); does nothing when everything is there already.
#   usage: scripts/setup.sh run     what building and running need
#          scripts/setup.sh test    that and what the tests add
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages-run.txt")
case "${1:-}" in
  run) ;;
  test) lists+=("$here/packages-test.txt") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
mapfile -t wanted < <(grep -h -v -E '^\s*(#|$)' "${lists[@]}")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
