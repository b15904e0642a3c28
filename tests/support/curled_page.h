// Pages that are not flat, with a known answer: a flat page bent into a height field and seen
// obliquely, so that each of its points shows up lifted by the surface's height (times the sine of
// the view's tilt) above where the flat page had it, then photographed in perspective like any
// sheet. Shared by the dewarping tests and the flattening benchmarks; needs only the core.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "image/dib_image.h"

namespace folivant::test {

// How far page point (x, y) of a width x height page is lifted up the picture, in pixels.
using PageLift = std::function<double(double x, double y)>;

// The picture of `flat` bent by `lift`, the same size: picture pixel (x, Y) shows the flat page's
// point (x, y) with y + lift(x, y) = Y, filtered bilinearly; white where no point of the page
// lands. The lift must change by a small fraction of a pixel per pixel down the page: the point
// is found in six steps of y = Y - lift(x, y).
DibImage bendPage(const DibImage& flat, const PageLift& lift);

// A lift that arches the page's middle `amplitude` pixels above its left and right edges, more
// at the bottom than at the top (`growth` is the extra share at the bottom: a page lying in a
// trough, seen from its foot).
PageLift archLift(int32_t width, int32_t height, double amplitude, double growth);

// A lift that leaves the page flat up to `flatShare` of its width and then curls it up by
// `amplitude` pixels towards the right edge, as a book page curls towards the binding.
PageLift bindingLift(int32_t width, double amplitude, double flatShare);

// A lift of straight creases down the page, as a letter folded from side to side keeps them: the
// page lies `heights[i]` pixels up at the i-th of heights.size() evenly spaced columns from the
// left edge to the right (at least two), and flat between them.
PageLift creaseLift(int32_t width, std::vector<double> heights);

}  // namespace folivant::test
