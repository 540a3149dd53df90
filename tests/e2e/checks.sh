# What the end-to-end scripts share: failing with the screen and the runner's
# report beside the reason, and checking the screen text. Sourced from the
# run's work directory, where screen.txt and stats.txt are written.

# Makes DIR an empty work directory and enters it.
enter_fresh_workdir() {
    rm -rf "$1"
    mkdir -p "$1"
    cd "$1"
}

# The guest instructions of a run's --report file.
instructions() { grep -o '"instructions": [0-9]*' "$1" | grep -o '[0-9]*$'; }

fail() {
    echo "FAILED: $*" >&2
    [ -f screen.txt ] && { echo "--- screen ---" >&2; cat screen.txt >&2; }
    [ -f stats.txt ] && { echo "--- runner ---" >&2; cat stats.txt >&2; }
    exit 1
}

expect_screen() {
    grep -qF -- "$1" screen.txt || fail "the screen does not show \"$1\""
}
