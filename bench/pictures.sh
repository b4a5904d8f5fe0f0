# shellcheck shell=bash disable=SC2034
# Sourced by the bench scripts: makes the picture set in the current
# directory with ImageMagick and lists it in $pictures. ImageMagick's own
# pictures as PNG and as JPEG, a gradient, and a dull photo with a few
# stray light and dark pixels (few tones, and outliers that a stretch to
# the extremes would keep).
make_pictures() {
    pictures=()
    local name
    for name in rose logo wizard granite netscape; do
        convert "$name:" "$name.png"
        convert "$name:" -quality 90 "$name.jpg"
        pictures+=("$name.png" "$name.jpg")
    done
    convert -size 480x320 gradient:black-white -rotate 90 -resize '480x320!' gradient.png
    # About 0.3% of it light and 0.1% dark.
    convert wizard: -resize '480x320!' +level 38%,62% -fill white \
        -draw 'circle 60,40 60,48 circle 420,280 420,288' -fill black \
        -draw 'circle 400,60 400,68' -quality 92 dull.jpg
    pictures+=(gradient.png dull.jpg)
}

# Makes the picture set in a new scratch directory, which becomes the
# current directory and is removed when the script ends.
work_in_picture_set() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cd "$work" || exit
    make_pictures
}
