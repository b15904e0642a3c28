// Photographs of flat pages taken at a slant, with a known answer: any flat page image is laid
// into a photograph by the homography of four chosen corners (over a dark table), and a grid page
// tells afterwards how far a flattened page puts each line crossing from its place on the flat
// page. Shared by the page geometry tests and the flattening benchmark; needs only the core.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/dib_image.h"

namespace folivant::test {

struct PointD {
  double x = 0, y = 0;
};

// Where a flat width x height page's corner pixel centres, (0, 0), (0, height - 1),
// (width - 1, height - 1) and (width - 1, 0), land in the photograph; pixel centres are at whole
// coordinates there too, y running down.
struct PhotoCorners {
  PointD topLeft, bottomLeft, bottomRight, topRight;
};

// The plane projective map from the page's pixel frame to the photograph's, solved as a general
// 8 x 8 linear system (not the closed form the page geometry uses), and its inverse.
class PagePerspective {
 public:
  PagePerspective(int32_t pageWidth, int32_t pageHeight, const PhotoCorners& corners);
  PointD photoPoint(PointD pagePoint) const;
  PointD pagePoint(PointD photoPoint) const;

 private:
  std::array<double, 9> forward_{}, inverse_{};
};

// A width x height photograph of a dark, even table (every byte `level`). Caller owns the block.
DibImage makeTablePhoto(int32_t width, int32_t height, uint8_t level = 30);

// Lays `page` into `photo` where `corners` say: every photograph pixel whose centre falls on the
// page takes the mean of supersampling x supersampling points spread over its area, each the
// page's colour filtered bilinearly (the photograph's own colour where a point falls beside the
// page), so that lines thinner than a photograph pixel stay visible. Pixels off the page are left
// as they were, so that the two pages of a spread can be laid in one after the other.
void photographPage(DibImage& photo, const DibImage& page, const PhotoCorners& corners,
                    int32_t supersampling = 3);

// A white width x height page with black lines `lineWidth` pixels wide (odd) centred on every
// column and row that is a multiple of `spacing` (0 included). Caller owns the block.
DibImage makeGridPage(int32_t width, int32_t height, int32_t spacing, int32_t lineWidth = 3);

// The crossings of makeGridPage's lines at least `margin` pixels inside the page, row by row from
// the top, in the page's pixel frame.
std::vector<PointD> gridCrossings(int32_t width, int32_t height, int32_t spacing, int32_t margin);

// Where each crossing lands in a photograph.
std::vector<PointD> photoPoints(const PagePerspective& perspective,
                                const std::vector<PointD>& pagePoints);

// How far a flattened grid page puts its crossings from their places on the flat page.
struct GridErrors {
  double largest = 0;  // pixels
  double mean = 0;
  int32_t measured = 0;
  int32_t missing = 0;  // crossings whose lines were not found near where they were looked for
};

// Measures a flattened makeGridPage(width, height, spacing) page: each line crossing is the
// vertical line's x, the darkness-weighted centroid along the rows of a window (rows crossed by
// the horizontal line are left out), and the horizontal line's y likewise along the columns.
// Crossings are looked for in page order, each around its place shifted by the error found at its
// left (or upper) neighbour, so that a mapping that is tens of pixels off is followed line by line
// rather than matched to the next line of the grid. Reads the green byte (gray pages have three
// equal bytes).
GridErrors measureGridErrors(const DibImage& page, int32_t spacing, int32_t margin);

}  // namespace folivant::test
