# Sourced by the scripts that need a screen of their own.

# require_tools SCRIPT TOOL...: exits with a line naming the first tool that is missing.
require_tools() {
    local script=$1
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            { echo "$script: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
    done
}

# The program a script starts on the Xvfb, if any (its PID): stopped when the script exits.
app=

# Stops the program, and once it has ended the Xvfb, and removes the work folder.
stop_xvfb() {
    if [ -n "$app" ]; then
        kill "$app" 2>/dev/null || true
        wait "$app" 2>/dev/null || true
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$XVFB_WORK"
}

# start_xvfb WORKDIR [SCREEN...]: starts an Xvfb on a free display (default one 1100x760 screen),
# exports DISPLAY and sets XVFB_PID; when the script exits, stop_xvfb() runs.
start_xvfb() {
    local work=$1
    shift
    XVFB_WORK=$work
    trap stop_xvfb EXIT
    local screens=("$@")
    [ ${#screens[@]} -gt 0 ] || screens=(1100x760x24)
    local args=() k=0
    for s in "${screens[@]}"; do
        args+=(-screen "$k" "$s")
        k=$((k + 1))
    done
    exec {fd}>"$work/display"
    Xvfb -displayfd "$fd" "${args[@]}" -nolisten tcp -noreset &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(cat "$work/display")"
}
