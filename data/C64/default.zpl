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

# Red
89 40 36 4

# Cyan
7A BF C7 A

# Purple
8A 46 AE 5

# Green
68 A9 41 8

# Blue
3E 31 A2 3

# Yellow
D0 DC 71 C

# Orange
90 5F 25 5

# Brown
5C 47 00 3

# Light Red
BB 77 6D 8

# Dark Grey
55 55 55 4

# Medium Grey
80 80 80 7

# Light Green
AC EA 88 C

# Light Blue
7C 70 DA 7

# Light Grey
AB AB AB A

