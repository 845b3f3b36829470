// Column 160 looks straight along the heading and advances 237.5/256 of a
// cell per step; each column away from it leans 1.6/256 of a cell sideways.
// At heading 0 the view looks along +y with +x to its right; increasing the
// heading turns the view to the right.
#include "render/ray_table.h"

#include "render/heading_trig.h"
#include "shared_state.h"

RayTableData RayTable;

namespace {

constexpr int CentreColumn = ScreenWidth / 2;  // looks straight along the heading

}  // namespace

void BuildRayTable() {
  const uint16_t heading = Camera.Heading;
  // A quarter turn on, formed in 16 bits (the wrap is a whole number of
  // turns, so it changes nothing).
  const uint16_t side_heading = static_cast<uint16_t>(heading + 512);

  const double forward_x = HeadingSine(heading) * 100 * 190;
  const double forward_y = HeadingCosine(heading) * 100 * 190;
  const double side_x = HeadingSine(side_heading) * 128;
  const double side_y = HeadingCosine(side_heading) * 128;

  for (int column = 0; column < ScreenWidth; ++column) {
    const int n = column - CentreColumn;
    const double vx = forward_x + side_x * n;
    const double vy = forward_y + side_y * n;
    // Conversion to an integer truncates toward zero.
    RayTable.XSteps[column] = static_cast<int16_t>(vx * 2 / 160);
    RayTable.YSteps[column] = static_cast<int16_t>(vy * 2 / 160);
  }
}
