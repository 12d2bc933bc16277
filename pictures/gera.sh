#!/usr/bin/env bash
# Draws the window's pictures: the logo, the four status lamps and the application icon.
# The files are committed; run this only to change them (needs ImageMagick and fonts-liberation2).
# They are 24-bit pictures on white, which the window draws transparent, as the layout expects.
set -euo pipefail
cd "$(dirname "$0")"
# The real ImageMagick: another `convert` may come first on PATH.
im=/usr/bin/convert
negrito=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf

# A lamp: a shaded disc, light at the top left, with a darker rim.
lampada() {  # name light-colour dark-colour rim-colour
  "$im" -size 17x16 xc:white \
    \( -size 17x16 radial-gradient:"$2"-"$3" -roll -2-2 \) \
    \( -size 17x16 xc:black -fill white -draw "circle 8,7.5 8,0.8" \) \
    -compose over -composite \
    -fill none -stroke "$4" -strokewidth 1 -draw "circle 8,7.5 8,0.8" \
    -depth 8 -strip -type TrueColor -define png:color-type=2 "led_$1.png"
}
lampada cinza '#e8e8e8' '#707070' '#505050'
lampada amarelo '#fff8a0' '#d0a000' '#806000'
lampada vermelho '#ffb0b0' '#c00000' '#700000'
lampada verde '#c0ffc0' '#00a000' '#005000'

# The logo, 867 x 298: a receipt printer with its paper out, and the family's name.
"$im" -size 867x298 xc:white \
  -fill '#1c3f8c' -draw "roundrectangle 20,70 300,270 28,28" \
  -fill '#f4f4f4' -stroke '#8a8a8a' -strokewidth 3 -draw "polygon 70,110 250,110 235,20 85,20" \
  -stroke '#8a8a8a' -strokewidth 4 -draw "line 105,45 215,45" -draw "line 105,70 215,70" \
  -stroke none -fill '#0d2459' -draw "rectangle 55,100 265,122" \
  -fill '#2070ff' -draw "circle 255,235 255,222" \
  -fill '#1c3f8c' -font "$negrito" -pointsize 165 -annotate +335+190 'ZQ417' \
  -fill '#2070ff' -pointsize 46 -annotate +340+262 'Atualizador de firmware' \
  -depth 8 -strip -type TrueColor -define png:color-type=2 logo.png

# The application icon: the printer alone, in the five sizes the system asks for.
"$im" -size 256x256 xc:none \
  -fill '#1c3f8c' -draw "roundrectangle 8,90 248,240 30,30" \
  -fill '#f4f4f4' -stroke '#8a8a8a' -strokewidth 6 -draw "polygon 50,128 206,128 192,12 64,12" \
  -stroke '#8a8a8a' -strokewidth 8 -draw "line 86,48 170,48" -draw "line 86,84 170,84" \
  -stroke none -fill '#0d2459' -draw "rectangle 34,118 222,138" \
  -fill '#40d040' -draw "circle 212,206 212,190" \
  icone-base.png
for lado in 16 24 32 48 64; do
  "$im" icone-base.png -resize "${lado}x${lado}" -depth 8 -strip -define png:color-type=6 "icone$lado.png"
done
rm icone-base.png
# The same five sizes in one icon file, for the Windows program.
"$im" icone16.png icone24.png icone32.png icone48.png icone64.png icone.ico
