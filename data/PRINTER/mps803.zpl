#
# ZEMU Palette file
#
# Syntax:
# Red Green Blue Dither
#

# Black
00 00 00 0

# White
FF FF FF F

