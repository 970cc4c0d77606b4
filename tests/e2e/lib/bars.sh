# SPDX-License-Identifier: MIT
# Shared by the sound tests: what a screenshot of the spectrum shows.

# The tallest bar of a screenshot: "COLUMN TOP", the column (64..576) whose
# topmost pixel in the graph colour (DAC 30,35,60: RGB 121,142,243) lies highest
# in the spectrum area (rows 100..380); "-1 381" when there is no bar at all.
tallest_bar() {
  local ppm=$1 size
  size=$(stat -c %s "$ppm")
  od -An -v -tu1 -w1920 -j $((size - 640 * 480 * 3)) "$ppm" | awk '
    NR - 1 >= 100 && NR - 1 <= 380 {
      for (x = 64; x <= 576; x++) {
        i = 3 * x + 1
        if (!(x in top) && $i == 121 && $(i + 1) == 142 && $(i + 2) == 243) top[x] = NR - 1
      }
    }
    END {
      best = -1; best_top = 381
      for (x in top)
        if (top[x] < best_top || (top[x] == best_top && x + 0 < best)) { best = x + 0; best_top = top[x] }
      print best, best_top
    }'
}
