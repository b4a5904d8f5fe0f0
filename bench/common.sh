# shellcheck shell=bash disable=SC2034
# Sourced by the bench scripts and tests/recipe.sh.

# The arguments [BUILD_DIR] [--check] and any of the script's own flags:
# sets $build (default build), $check (yes or no), and $flags, the flags
# that are not --check.
read_arguments() {
    build=build
    check=no
    flags=()
    local arg
    for arg in "$@"; do
        case "$arg" in
        --check) check=yes ;;
        --*) flags+=("$arg") ;;
        *) build=$arg ;;
        esac
    done
}

# Exits 77 (skipped), saying why, unless ImageMagick's convert is here (a
# command of that name that is something else does not count).
need_imagemagick() {
    convert -version 2>/dev/null | grep -q ImageMagick || {
        echo "skipped: ImageMagick's convert is not installed (Debian: imagemagick)"
        exit 77
    }
}

# The README's ImageMagick recipe, as written there: the fenced block after
# the line <!-- recipe -->. It reads photo.jpg and writes photo.bmp.
readme_recipe() {
    local recipe
    recipe=$(awk '/<!-- recipe -->/ { found = 1; next }
                  found && /^```/ { if (inside) exit; inside = 1; next }
                  inside { print }' "$1")
    [ -n "$recipe" ] || { echo "no recipe in $1" >&2; exit 1; }
    printf '%s\n' "$recipe"
}
