#!/usr/bin/env bash
# Installs what the build and the tests need and this machine lacks. What is
# needed is judged by what the build looks for (commands, pkg-config
# modules, headers), not by a package manager's records, so a machine that
# has everything some other way is left alone. Missing pieces are installed
# with apt-get where there is one; elsewhere the script says what to install.
#   tests/install-deps.sh          the build and the test suite
#   tests/install-deps.sh --all    also the fuzzers and the page linter (clang,
#                                  its fuzzer runtime, python3, mandoc), the
#                                  Windows cross-build and Wine, and the
#                                  browser page's build and tests (emscripten,
#                                  chromium, node and npm)
set -euo pipefail

# Each need: how to tell it is there, and the Debian package that brings it.
# "required" needs fail the build without them; tests that need an
# "optional" one skip, saying why.
needs=(
    "required command cmake cmake"
    "required command c++ g++"
    "required command make make"
    "required command pkg-config pkg-config"
    "required header gtest/gtest.h libgtest-dev"
    "required module tifiles2 libtifiles-dev"
    "required header stb/stb_image_write.h libstb-dev"
    "required module libjpeg libjpeg62-turbo-dev"
    "required module spng libspng-dev"
    "required header gif_lib.h libgif-dev"
    "required module libwebpdemux libwebp-dev"
    "required module libseccomp libseccomp-dev"
    "required module zlib zlib1g-dev"
    "required module libtiff-4 libtiff-dev"
    # Debian 12's libheif1 holds its HEVC (libde265) and AV1 (dav1d, aom)
    # decoders itself; later releases split them into libheif-plugin-*.
    "required module libheif libheif-dev"
    "required module librsvg-2.0 librsvg2-dev"
    # Pictures that the tests make: HEIC and AVIF, AVIF again, TIFF.
    "optional command heif-enc libheif-examples"
    "optional command avifenc libavif-bin"
    "optional command tiffcp libtiff-tools"
    "optional command jpegtran libjpeg-turbo-progs"
    "optional command valgrind valgrind"
    "optional file /usr/bin/time time"
    "optional imagemagick convert imagemagick"
    "optional command python3 python3"
    "optional command groff groff-base"
    # The Debian package: its dependencies found, and linted.
    "optional command dpkg-shlibdeps dpkg-dev"
    "optional command lintian lintian"
    "optional command djpeg libjpeg-turbo-progs"
    # Portraits for the auto gravity's test of faces.
    "optional file /usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg python-matplotlib-data"
    "optional file /usr/lib/python3/dist-packages/skimage/data/astronaut.png python3-skimage"
    "optional file /usr/share/xemacs-21.4.24/etc/photos/didier.png xemacs21-support"
    "optional pillow /usr/bin/python3 python3-pil"
    # Photographs of the quality bench's picture set (bench/pictures.sh).
    "optional file /usr/share/wallpapers/Path/contents/images/2560x1600.jpg plasma-workspace-wallpapers"
)
if [ "${1:-}" = --all ]; then
    needs+=(
        "required command clang clang"
        "required fuzzer libFuzzer libclang-rt-dev"
        "required command python3 python3"
        "required command mandoc mandoc"
        "required command x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix"
        "required file /usr/x86_64-w64-mingw32/include/zlib.h libz-mingw-w64-dev"
        "required command wine wine"
        "required file /usr/lib/wine/wine64 wine64"
        "required file /usr/src/googletest/CMakeLists.txt googletest"
        "required command unzip unzip"
        "required command zip zip"
        "required command emcc emscripten"
        "required file /usr/share/nodejs/acorn node-acorn"
        "optional file /usr/bin/chromium chromium"
        "required command node nodejs"
        "required command npm npm"
    )
fi

has() {
    local kind=$1 what=$2
    case "$kind" in
    command) command -v "$what" >/dev/null 2>&1 ;;
    file) [ -e "$what" ] ;;
    # A command of that name is not enough: it must be ImageMagick's.
    imagemagick) "$what" -version 2>/dev/null | grep -q ImageMagick ;;
    # Debian's own python3, where its packages of modules go.
    pillow) [ -x "$what" ] && "$what" -c 'import PIL' 2>/dev/null ;;
    module) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$what" ;;
    header)
        command -v c++ >/dev/null 2>&1 &&
            printf '#include <%s>\n' "$what" | c++ -x c++ -E - >/dev/null 2>&1
        ;;
    fuzzer)
        command -v clang >/dev/null 2>&1 &&
            [ -e "$(clang -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]
        ;;
    esac
}

missing=()
missing_required=no
for need in "${needs[@]}"; do
    read -r importance kind what package <<<"$need"
    if ! has "$kind" "$what"; then
        missing+=("$package")
        [ "$importance" = required ] && missing_required=yes
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "not found here; the Debian packages that bring them: ${missing[*]}" >&2
    echo "install them with this system's package manager" >&2
    [ "$missing_required" = no ]
    exit
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "missing: ${missing[*]} (run as root to install them)" >&2
        [ "$missing_required" = no ]
        exit
    fi
    sudo=(sudo)
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
