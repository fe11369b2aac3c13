# Shared by the scripts: the source root, package installation and configuring a build folder.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs every package of scripts/packages.txt that is not installed yet.
install_missing() {
    local missing=()
    while read -r pkg; do
        [ -z "$pkg" ] && continue
        case "$pkg" in \#*) continue ;; esac
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < "$ROOT/scripts/packages.txt"
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# configure BUILD_DIR [cmake args...]: configures with Ninja and links resources into the build folder.
configure() {
    local dir="$1"; shift
    mkdir -p "$dir"
    ln -sfn "$ROOT/resources" "$dir/resources"
    ln -sfn "$ROOT/resources" "$dir/Resources"
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

# Build and test jobs: every core, or ZONELS_JOBS on a shared machine.
jobs_count() { echo "${ZONELS_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# start_xvfb: starts a private X server (1280x1024x24) and exports DISPLAY. The server picks a
# free display number itself (-displayfd), so runs side by side never share or take over one
# another's display. -noreset: an X server resets when its last client leaves and refuses
# connections meanwhile, which failed test programs that happened to start in that moment.
# stop_xvfb ends it.
XVFB_PID=""
start_xvfb() {
    local fifo
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number=""
    read -r -t 30 number <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$number"
}
# use_private_home DIR: points HOME and the XDG folders at new folders under DIR, so that what
# runs from here never touches the user's own preferences, logs, autosave or thumbnails.
use_private_home() {
    local dir="$1"
    mkdir -p "$dir/home" "$dir/config" "$dir/state" "$dir/cache" "$dir/runtime"
    chmod 700 "$dir/runtime"
    export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" \
        XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime"
}

stop_xvfb() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}

# configure_program_build BUILD_DIR [cmake args...]: the program as users get it from scripts/run:
# the system's compiler (GCC), Release, no tests, with the precompiled header. scripts/test
# builds it the same way with -DZONELS_WERROR=ON.
configure_program_build() {
    local dir="$1"; shift
    configure "$dir" -DCMAKE_BUILD_TYPE=Release -DZONELS_TESTS=OFF -DZONELS_PCH=ON -DZONELS_WERROR=OFF "$@"
}

# configure_test_build BUILD_DIR [cmake args...]: the sanitizer build of the tests and tools
# (scripts/test and run_gl_tool share it). Clang compiles it with about two thirds of the CPU time
# GCC needs.
configure_test_build() {
    local dir="$1"; shift
    configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DZONELS_SANITIZE=ON -DZONELS_WERROR=ON -DZONELS_TESTS=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@"
}

# Builds one tool of the test build and runs it under Xvfb with Mesa's software GL, as the tests
# run: run_gl_tool TARGET ARGUMENTS...
run_gl_tool() {
    local target="$1"
    shift
    local build="${ZONELS_TEST_BUILD:-$ROOT/build/test}"
    configure_test_build "$build"
    cmake --build "$build" -j3 --target "$target"
    (
        export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
        export LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0 QT_QPA_PLATFORM=xcb
        cd "$build"
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/$target" "$@"
    )
}
