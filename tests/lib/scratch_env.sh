# Sourced by the test drivers that run the library in a scratch folder.

# hs_scratch_folder DIR: refuses anything but an absolute path below a
# folder, then empties it.
hs_scratch_folder() {
    case "$1" in
        /*/*) ;;
        *) echo "refusing scratch folder '$1': give an absolute path below a folder" >&2; exit 64 ;;
    esac
    rm -rf -- "$1"
    mkdir -p -- "$1"
}

# hs_scratch_env DIR: empties DIR and points every place the library reads or
# writes (home, the XDG folders, the machine-wide data folder, the temporary
# folder) into it. No runtime folder, display or browser is left set.
hs_scratch_env() {
    hs_scratch_folder "$1"
    mkdir -p -- "$1"/{home/.local/share,home/.config,etc/xdg,machine,tmp}
    export HOME=$1/home
    export XDG_DATA_HOME=$1/home/.local/share
    export XDG_CONFIG_HOME=$1/home/.config
    export XDG_CONFIG_DIRS=$1/etc/xdg
    export HSCORE_MACHINE_DATA_DIR=$1/machine
    export TMPDIR=$1/tmp
    unset XDG_RUNTIME_DIR DISPLAY WAYLAND_DISPLAY BROWSER
}

# fail MESSAGE...: ends the test driver with "FAIL: MESSAGE" on stderr (a
# driver that says more defines its own after sourcing this file).
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
