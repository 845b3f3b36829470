# Which picture each program's icons are made from, for the desktop's icons
# here and for the browser pages' (web/): the program's generator, the
# retrace of the automatic pilot's flight, and a part of the screen that
# looks square at 4:3 (x, y, width, height; width 6/5 of height). Each a
# frame with the sky, the whole banner and the land in view.
set(SCAPE_ICON_FRAME_juliascape julia 350 0 0 240 200)
set(SCAPE_ICON_FRAME_mandelscape mandel 850 0 0 240 200)
