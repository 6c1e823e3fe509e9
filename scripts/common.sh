# Shared by the scripts: the repository root, the build settings and a virtual display.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${TARROW_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Lets ccache share results between checkouts in different folders: paths relative to the root, and
# the build folder left out of the hash of builds with debug information.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

# configure <build dir> <cmake arguments...>
configure() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

# Starts Xvfb when there is no display, sets DISPLAY and stops the server when the script exits.
start_virtual_display() {
    if [ -n "${DISPLAY:-}" ]; then
        return
    fi
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # -noreset: by default the server starts over whenever its last client leaves, and a test
    # process connecting in that moment (between two shards) is refused.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
    export LIBGL_ALWAYS_SOFTWARE=1
    trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null' EXIT
}
