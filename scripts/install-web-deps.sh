#!/usr/bin/env bash
# Installs the npm packages of web/package-lock.json into web/node_modules:
# three (whose modules zelvor-export inlines into its pages), the glTF
# validator and the Chromium driver the export tests use. Does nothing when
# they are there already. Node.js comes from scripts/packages.txt; npm comes
# with it from some sources and as Debian's own package from others.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web="$here/../web"
if ! command -v npm >/dev/null; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "Installing: npm" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends npm
fi
stamp="$web/node_modules/.package-lock.json"
if [[ -f "$stamp" && "$stamp" -nt "$web/package-lock.json" ]]; then
  exit 0
fi
echo "Installing the npm packages of web/package-lock.json" >&2
(cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
