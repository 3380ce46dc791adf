# SPDX-License-Identifier: GPL-3.0-or-later
# Generated JPEG sets of the thumbnail benchmarks; sourced, needs `gm`.

# jpeg_bases WORK PHOTOS MANIFEST: WORK/bases holds 3000x2000 cuts of the big
# real photos, WORK/mbases the same at 800x600 (kept when already made).
jpeg_bases() {
    mkdir -p "$1/bases" "$1/mbases"
    if [ -z "$(ls "$1/bases")" ]; then
        awk -F'\t' 'NR > 1 && $3 == "jpg" && $7 == "ok" && $4 >= 3000 && $5 >= 2000 {print $1}' "$3" | head -8 |
            while read -r path; do
                gm convert "$2/$path" -resize '3000x2000^' -gravity center -extent 3000x2000 -quality 90 \
                    +profile '*' "$1/bases/$(printf '%02d' "$(ls "$1/bases" | wc -l)").jpg"
            done
    fi
    if [ -z "$(ls "$1/mbases")" ]; then
        for f in "$1"/bases/*.jpg; do
            gm convert "$f" -resize '800x600^' -gravity center -extent 800x600 -quality 90 "$1/mbases/$(basename "$f")"
        done
    fi
}

# make_set FOLDER COUNT BASE-FOLDER: COUNT links to the base pictures in turn.
make_set() {
    local sources=("$3"/*.jpg)
    rm -rf "$1"
    mkdir -p "$1"
    for ((i = 0; i < $2; i++)); do
        ln -s "${sources[i % ${#sources[@]}]}" "$1/$(printf '%05d.jpg' "$i")"
    done
}
