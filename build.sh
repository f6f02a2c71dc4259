#!/usr/bin/env bash
# Kelva's one entry point for building and testing on Linux; ./build.sh --help says what it does.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

# Debian packages the build and the tests need; one per line.
packages=(
  cmake
  g++
  clang-14
  libclang-rt-14-dev
  libgtest-dev
  libbenchmark-dev
  ocl-icd-libopencl1
  pocl-opencl-icd
  opencl-c-headers
  libssl-dev
  pkg-config
  libcairo2-dev
  libpango1.0-dev
  libpng-dev
  libjpeg62-turbo-dev
  libsdl2-dev
  libx11-dev
  fonts-inter
  fonts-dejavu-core
  xvfb
  xauth
  openbox
  libxtst-dev
  libcurl4-openssl-dev
  curl
  python3
)

usage() {
  cat <<'USAGE'
usage: ./build.sh selftest | test | install | panel | --help

Each command first installs the Debian packages the build needs when they are missing (through
sudo apt-get when not run as root), then configures and builds what it needs and no more.

  selftest  build the self-test (build/selftest/kelva_selftest) and run it: every filter through
            OpenCL and CUDA against the CPU reference, with a UHD timing on every path
  test      build everything in build and run every test, then the same suite under AddressSanitizer
            and UndefinedBehaviorSanitizer (build-asan), then the self-test; exits non-zero on any
            failure (what CI runs)
  install   build the OFX plug-in alone as an optimised release in build-release and install
            Kelva.ofx.bundle into /usr/OFX/Plugins, or into the first folder of OFX_PLUGIN_PATH;
            the installed file has no debug sections, which stay in build-release/Kelva.ofx.debug
  panel     build the panel program (build/panel/kelva) and open it

Variables read:
  KELVA_JOBS=<n>             parallel build and test jobs (default: every processor, nproc)
  KELVA_BUILD_TYPE=<type>    CMake build type of the install build (default: Release)
  OFX_PLUGIN_PATH=<dir>[:<dir>...]
                             OFX plug-in folders, as hosts read them; install uses the first
  KELVA_OPENCL_DEVICE_TYPE=gpu|cpu|all
                             OpenCL devices the self-test and the plug-ins' own OpenCL path use
                             (default: gpu; the self-test run here defaults to all, so that PoCL
                             renders on the processor where there is no GPU)
  KELVA_SCALE=<0.25 to 8>    the panel's scale, instead of the display's
  KELVA_PYTHON=<file>        the Python 3 the panel runs its bridge to DaVinci Resolve on
  LOCALAPPDATA, XDG_DATA_HOME
                             per-user data (logs, caches) of the self-test, the plug-ins and the
                             panel: their Kelva folder, else ~/.local/share/Kelva
  APPDATA, XDG_CONFIG_HOME   the panel's settings: their Kelva folder, else ~/.config/Kelva
USAGE
}

jobs=${KELVA_JOBS:-$(nproc 2>/dev/null || echo 2)}

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# configure_and_build <build dir> <target> [cmake options...]: the target and what it needs, or
# every target, tests included, for "all".
configure_and_build() {
  local dir=$1 target=$2; shift 2
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
}

run_tests() {
  local dir=$1
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# Every filter through the OpenCL and CUDA paths against the CPU reference, with
# timings. The OpenCL search is widened to every device type, unless the caller
# chose one, so that PoCL's processor device stands in for a GPU.
run_selftest() {
  local dir=$1
  KELVA_OPENCL_DEVICE_TYPE=${KELVA_OPENCL_DEVICE_TYPE:-all} "$dir/selftest/kelva_selftest" --no-pause
}

# The same as part of the tests, with the per-user folders (our program cache,
# PoCL's kernel cache) inside the build tree rather than the real home folder.
run_selftest_in_build_tree() {
  local dir=$1
  local home="$dir/selftest-home"
  mkdir -p "$home"
  HOME="$home" LOCALAPPDATA="$home/local" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    POCL_CACHE_DIR="$home/pocl" run_selftest "$dir"
}

# Installs what the build's install rules name (the OFX bundle) into the
# folder chosen at configure time; sudo only when that folder is not writable.
install_build() {
  local dir=$1
  local dest
  dest=$(sed -n 's/^KELVA_OFX_INSTALL_ROOT:INTERNAL=//p' "$dir/CMakeCache.txt")
  if [[ "${OFX_PLUGIN_PATH:-}" == *:* ]]; then
    echo "Installing Kelva.ofx.bundle into $dest, the first folder of OFX_PLUGIN_PATH"
  else
    echo "Installing Kelva.ofx.bundle into $dest"
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ] && ! { mkdir -p "$dest" 2>/dev/null && [ -w "$dest" ]; }; then
    sudo="sudo"
  fi
  $sudo cmake --install "$dir"
}

cmd=${1:-}
case "$cmd" in
  selftest)
    install_missing
    configure_and_build "$root/build" kelva_selftest
    run_selftest "$root/build"
    ;;
  test)
    install_missing
    configure_and_build "$root/build" all
    # The panel's window tests run inside the suite, each under a virtual display of its own (Xvfb).
    run_tests "$root/build"
    # The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
    configure_and_build "$root/build-asan" all -DKELVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    # PoCL's LLVM swaps in its own alternate signal stack on the thread that first loads it;
    # ASan would then try to unmap that foreign stack when the thread ends and abort.
    # This compiler's runtime takes a thread-local block of a loaded module that malloc placed
    # 16 bytes into a page for a glibc-2.19 header and reads its bounds from the bytes before
    # it, so the leak check at exit can scan an unmapped range and crash (the CUDA stand-in's
    # 16-byte thread-locals can land there). The check still reaches those blocks through each
    # thread's own table without that interception.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:use_sigaltstack=0:intercept_tls_get_addr=0 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_tests "$root/build-asan"
    run_selftest_in_build_tree "$root/build"
    ;;
  panel)
    install_missing
    configure_and_build "$root/build" kelva
    exec "$root/build/panel/kelva"
    ;;
  install)
    install_missing
    # A build of its own: the release the plug-ins folder gets, the bundle and what it links.
    configure_and_build "$root/build-release" kelva_ofx -DCMAKE_BUILD_TYPE="${KELVA_BUILD_TYPE:-Release}" -DKELVA_BUILD_TESTS=OFF
    install_build "$root/build-release"
    ;;
  -h | --help | help)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
