# shellcheck shell=bash disable=SC2034
# Sourced by the bench scripts: makes the picture set in the current
# directory with ImageMagick and lists it in $pictures. ImageMagick's own
# pictures as PNG and as JPEG, a gradient, a dull photo with a few stray
# light and dark pixels (few tones, and outliers that a stretch to the
# extremes would keep), and real photographs that Debian packages ship: a
# portrait (python-matplotlib-data) and six wallpapers
# (plasma-workspace-wallpapers), two of them dim and one low in contrast,
# each cut to 3:2. ImageMagick's own pictures are cut to 3:2 too, so
# that every picture fills the screen exactly: ImageMagick's resize keeps
# whole pixels, and a picture that would cover 97.4 x 64 (the rose) would
# otherwise be measured against a window a fraction of a pixel away from
# the one the screen takes.
# A photograph whose package is not installed is left out, saying so.
make_pictures() {
    pictures=()
    local name
    for name in rose logo wizard granite netscape; do
        convert "$name:" whole.png
        convert whole.png -gravity center -crop "$(three_by_two whole.png)+0+0" +repage "$name.png"
        rm whole.png
        convert "$name.png" -quality 90 "$name.jpg"
        pictures+=("$name.png" "$name.jpg")
    done
    convert -size 480x320 gradient:black-white -rotate 90 -resize '480x320!' gradient.png
    # About 0.3% of it light and 0.1% dark.
    convert wizard: -resize '480x320!' +level 38%,62% -fill white \
        -draw 'circle 60,40 60,48 circle 420,280 420,288' -fill black \
        -draw 'circle 400,60 400,68' -quality 92 dull.jpg
    pictures+=(gradient.png dull.jpg)
    local photo
    for photo in "${photographs[@]}"; do
        if [ -r "$photo" ]; then
            name=${photo#/usr/share/wallpapers/}
            name=${name%%/*}
            case "$photo" in */grace_hopper.jpg) name=portrait ;; esac
            # Cut to the screen's 3:2 first, in whole pixels, so that every
            # way of preparing it fits the same pixels to the screen.
            convert "$photo" -gravity center -crop "$(three_by_two "$photo")+0+0" +repage \
                -quality 92 "$name.jpg"
            pictures+=("$name.jpg")
        else
            echo "left out: $photo is not installed" >&2
        fi
    done
}

# The largest 3:2 of whole pixels within the picture, as WIDTHxHEIGHT.
three_by_two() {
    identify -format '%w %h' "$1" |
        awk '{ k = int($1 / 3); if (int($2 / 2) < k) k = int($2 / 2); print 3 * k "x" 2 * k }'
}

photographs=(
    /usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg
    /usr/share/wallpapers/BytheWater/contents/images/2560x1600.jpg
    /usr/share/wallpapers/DarkestHour/contents/images/2560x1600.jpg
    /usr/share/wallpapers/Path/contents/images/2560x1600.jpg
    /usr/share/wallpapers/FallenLeaf/contents/images/2560x1600.jpg
    /usr/share/wallpapers/ColdRipple/contents/images/2560x1600.jpg
    /usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg
)

# Makes the picture set in a new scratch directory, which becomes the
# current directory and is removed when the script ends.
work_in_picture_set() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cd "$work" || exit
    make_pictures
}
