# Sourced by the setup scripts: installs the Debian packages given that are
# not installed yet. Usage: install_missing [apt-get option...] -- package...
install_missing() {
  local options=() missing=() p sudo=""
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing: ${missing[*]}" >&2
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}"
}

# Installs the npm packages of a committed package.json + lock, into its own
# folder, or beside the build folders when SCENAC_BUILD_DIR is set (a
# read-only checkout); the tests look in both. Usage: npm_ci FOLDER NAME
npm_ci() {
  local deps=$1
  command -v npm >/dev/null || install_missing -- npm
  if [ -n "${SCENAC_BUILD_DIR:-}" ]; then
    deps=$SCENAC_BUILD_DIR/$2
    mkdir -p "$deps"
    cp "$1/package.json" "$1/package-lock.json" "$deps/"
  fi
  (cd "$deps" && npm ci --no-audit --no-fund --loglevel=error)
}
