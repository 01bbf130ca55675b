#!/bin/bash
# Draws every interface picture into resources/pictures/ from Tabler Icons (MIT), plus the
# welcome pictures and the bottom bar. The PNGs are committed, so only someone who changes
# the pictures needs node, npm, rsvg-convert (librsvg2-bin), ImageMagick and fonts-dejavu.
# Safe to run again: every file is drawn anew and overwritten.
#
#   tools/make-pictures.sh            (installs @tabler/icons under tools/ when it is missing)
set -euo pipefail

tools=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$tools/../resources/pictures" && pwd)
icons="$tools/node_modules/@tabler/icons/icons"

if [ ! -d "$icons" ]; then
    (cd "$tools" && npm ci --no-audit --no-fund)
fi
for tool in rsvg-convert convert; do
    command -v "$tool" >/dev/null || { echo "make-pictures: $tool is missing" >&2; exit 1; }
done

BLUE='#216BAA'      # the interface's dark blue (headings, overdue band)
LIGHTBLUE='#D3E1F8' # the interface's light blue (pending band)
GRAY='#8C8C8C'      # returned or inactive entries
CLEARGRAY='#A3A3A3' # the clear button inside search fields
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
BOLDFONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The drawing elements of a Tabler icon, without its invisible 24x24 bounding path.
body() { # style name
    grep -E '^\s*<(path|circle|rect|line|polyline|polygon|ellipse)' "$icons/$1/$2.svg" |
        grep -v 'd="M0 0h24v24H0z"'
}

# An outline icon in one colour on a 24x24 view box; extra elements may follow the icon's own.
outline_svg() { # name colour [stroke width] [extra elements]
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round">\n%s\n%s\n</svg>\n' \
        "$2" "${3:-2}" "$(body outline "$1")" "${4:-}"
}

filled_svg() { # name colour
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="%s" stroke="none">\n%s\n</svg>\n' \
        "$2" "$(body filled "$1")"
}

# The key shrunk towards the upper left, with a plus in the free lower right corner.
keyadd_svg() { # colour
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="%s" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">\n<g transform="translate(-1.2 -1.2) scale(0.82)" stroke-width="2.2">\n%s\n</g>\n<path d="M16 19h6" />\n<path d="M19 16v6" />\n</svg>\n' \
        "$1" "$(body outline key)"
}

# The default picture of a person or a company: the icon on a light blue disc.
avatar_svg() { # name
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n<circle cx="12" cy="12" r="12" fill="%s" />\n<g transform="translate(3 3) scale(0.75)" fill="none" stroke="%s" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round">\n%s\n</g>\n</svg>\n' \
        "$LIGHTBLUE" "$BLUE" "$(body outline "$1")"
}

# PNG output without time stamps, so that a run that changes nothing leaves the files alone.
PNGOPTS=(-define 'png:exclude-chunks=date,time' -define png:color-type=6 -define png:bit-depth=8)

render() { # svg file, pixel size, output file name
    rsvg-convert -w "$2" -h "$2" -f png -o "$work/render.png" "$1"
    convert "$work/render.png" -strip "${PNGOPTS[@]}" "PNG32:$out/$3"
}

# One picture and, unless told otherwise, its double-resolution twin.
#   picture file-stem size variant svg-file [notwin | twin file size]
picture() {
    local stem=$1 size=$2 variant=$3 svg=$4
    render "$svg" "$size" "$stem-$size$variant.png"
    case "${5:-twin}" in
    notwin) ;;
    twin) render "$svg" $((size * 2)) "$stem-$size$variant@2x.png" ;;
    twinfile) render "$svg" $((size * 2)) "$6" ;;
    esac
}

svg() { # file name; reads the SVG from stdin
    cat >"$work/$1.svg"
    echo "$work/$1.svg"
}

# --- icons ---------------------------------------------------------------------------------
picture add_user 25 "" "$(outline_svg user-plus "$BLUE" | svg add_user)"
picture close 25 "" "$(filled_svg circle-x "$CLEARGRAY" | svg close)"
picture contacts 25 "" "$(outline_svg address-book "$BLUE" | svg contacts)"
picture contacts 32 "" "$(outline_svg address-book "$BLUE" | svg contacts)" notwin
picture edit 25 "" "$(outline_svg pencil "$BLUE" | svg edit)"
# A lease hands a key out; a return takes it back in.
picture external 25 "" "$(outline_svg logout "$BLUE" | svg external)"
picture external 32 "" "$(outline_svg logout "$BLUE" | svg external)"
picture internal 25 "" "$(outline_svg login "$BLUE" | svg internal)"
picture internal 32 "" "$(outline_svg login "$BLUE" | svg internal)"
picture factory 25 "" "$(outline_svg building-factory-2 "$BLUE" | svg factory)" notwin
picture factory 128 "" "$(avatar_svg building-factory-2 | svg factory128)"
picture group 32 "" "$(outline_svg users "$BLUE" | svg group)"
picture help 32 "" "$(outline_svg help-circle "$BLUE" | svg help)"
picture key 16 "" "$(outline_svg key "$BLUE" | svg key)"
picture key 16 white "$(outline_svg key white | svg keywhite)"
picture key 25 "" "$(outline_svg key "$BLUE" | svg key)"
picture key 25 white "$(outline_svg key white | svg keywhite)"
picture key 32 "" "$(outline_svg key "$BLUE" | svg key)"
picture keyadd 25 "" "$(keyadd_svg "$BLUE" | svg keyadd)"
picture print 32 "" "$(outline_svg printer "$BLUE" | svg print)"
picture today 32 "" "$(outline_svg calendar-event "$BLUE" | svg today)"
picture trash 25 "" "$(outline_svg trash "$BLUE" | svg trash)"
picture update 25 "" "$(outline_svg refresh "$BLUE" | svg update)"
picture user_male3 16 "" "$(outline_svg user "$BLUE" | svg user)"
picture user_male3 16 white "$(outline_svg user white | svg userwhite)"
picture user_male3 16 gray "$(outline_svg user "$GRAY" | svg usergray)"
picture user_male3 25 "" "$(outline_svg user "$BLUE" | svg user)" notwin
# The twin of the 128 picture has always been called 123.
picture user_male3 128 "" "$(avatar_svg user | svg user128)" twinfile "user_male3-123@2x.png"

# --- bottom bar of the Contacts and Keys pages (drawn in a 702x33 canvas) -----------------
convert -size 702x32 gradient:'#FAFAFA-#E6E6E6' \
    \( -size 702x1 xc:'#C4C4C4' \) +swap -append \
    -strip "${PNGOPTS[@]}" "PNG32:$out/bottom_seperatur.png"

# --- welcome pictures (drawn in the welcome sheet's 706x340 canvas) ------------------------
outline_svg key white 1.8 >"$work/welcomekey.svg"

welcome() { # scale, title, text, output file name
    local s=$1
    rsvg-convert -w $((120 * s)) -h $((120 * s)) -f png -o "$work/welcomekey.png" "$work/welcomekey.svg"
    convert -size $((706 * s))x$((340 * s)) gradient:'#FFFFFF-#EAF1FB' \
        -fill "$BLUE" -draw "circle $((135 * s)),$((170 * s)) $((135 * s)),$((80 * s))" \
        "$work/welcomekey.png" -gravity NorthWest -geometry +$((75 * s))+$((110 * s)) -composite \
        \( -background none -fill "$BLUE" -font "$BOLDFONT" -pointsize $((28 * s)) label:"$2" \) \
        -geometry +$((260 * s))+$((105 * s)) -composite \
        \( -background none -fill '#333333' -font "$FONT" -pointsize $((16 * s)) -interline-spacing $((4 * s)) \
        -size $((410 * s))x caption:"$3" \) \
        -geometry +$((262 * s))+$((160 * s)) -composite \
        -fill "$LIGHTBLUE" -draw "rectangle $((260 * s)),$((148 * s)) $((660 * s)),$((148 * s + s - 1))" \
        -strip "${PNGOPTS[@]}" "PNG32:$out/$4"
}

EN_TITLE="Welcome to Fendrel"
EN_TEXT="Fendrel keeps track of your keys: which key is out, who holds it, since when and when it is due back."
DE_TITLE="Willkommen bei Fendrel"
DE_TEXT="Fendrel führt Buch über Ihre Schlüssel: welcher Schlüssel ausgegeben ist, wer ihn hat, seit wann und bis wann."
welcome 1 "$EN_TITLE" "$EN_TEXT" Welcome_EN.png
welcome 2 "$EN_TITLE" "$EN_TEXT" WelcomeEN@2x.png
welcome 1 "$DE_TITLE" "$DE_TEXT" Welcome_DE.png
welcome 2 "$DE_TITLE" "$DE_TEXT" WelcomeDE@2x.png

cp "$tools/node_modules/@tabler/icons/LICENSE" "$out/LICENSE-tabler-icons.txt"
pictures=("$out"/*.png)
echo "make-pictures: ${#pictures[@]} pictures in $out"
