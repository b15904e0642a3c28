// Made-up photographs of the scenes on which a brightness mask goes wrong, each with its true
// outline: a white sheet on a light table, a sheet held by a hand, a shadow across a sheet, a
// notebook on a cluttered desk, a dim room, a lamp's glare, a checked cloth, pages of open
// books and notebooks, and pages of thick books and hardbacks. The edge finder's tests and the
// scoring tool use them; they depend on the core only, so the benchmarks can build them without the
// test framework.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/page_entry.h"
#include "image/dib_image.h"

namespace folivant::test {

enum class SheetScene {
  kLightTable,     // pale beige laminate, a little darker than the paper
  kWhiteTable,     // an off-white table, barely darker than the paper, with soft light
  kHeldInHand,     // a hand's thumb and palm over the sheet's bottom edge
  kShadowAcross,   // a soft band of shadow across sheet and table
  kClutteredDesk,  // a ruled notebook page among papers, a card and a mug
  kCheckedCloth,   // a red and white checked tablecloth: straight edges everywhere
  kDimRoom,        // little light: a grey sheet on a brown table, with heavy sensor noise
  kGlare,          // a lamp's reflection burning out part of the sheet and its edge
  // A page of a bound volume lying open, its neighbouring page running out of the picture on the
  // left: the page's left side is the fold, where the two pages meet in the binding's shadow.
  kOpenNotebook,  // ruled pages with handwriting on a wooden table, the neighbour a little darker
  kOpenBook,      // printed pages on a dark cloth, the neighbour lit a little more than the page
  // A printed page of a thick book seen from above, the edges of the pages beneath it showing as
  // a layered band along its outer side and its foot; the outline takes in that band.
  kStackOnOak,    // on a light oak table, hardly darker than the yellowed page edges
  kStackOnCloth,  // on a dark cloth
  // A hardback's page on a dark cloth, its cover board showing beyond the page's outer side and
  // foot as a tan band, lighter than the cloth but far darker than the page: the outline is the
  // page alone.
  kCoverOnCloth,
};

struct SheetSceneCase {
  std::string name;
  SheetScene scene;
  // The sheet's corners as fractions of the frame: top left, top right, bottom right, bottom left.
  std::array<double, 8> corners;
};

// Every loose sheet's scene, in a few placements each (upright, tilted, in perspective, turned by
// 30 degrees).
std::vector<SheetSceneCase> sheetSceneCases();

// A sheet on a red and white checked cloth, where half of each side borders a white check and
// shows no edge at all, while the checks' own edges run straight across the whole picture.
std::vector<SheetSceneCase> checkedClothCases();

// The open volumes' scenes, in a few placements each; the outline is the page whose whole shows.
std::vector<SheetSceneCase> boundPageCases();

// A page of a thick book with the page stack's band along two sides, in a few placements each.
std::vector<SheetSceneCase> pageStackCases();

// A hardback's page with its cover showing beyond it as a band darker than the page.
std::vector<SheetSceneCase> hardbackCoverCases();

// The photograph of `c` at width x height (an empty pair when memory is short), and its outline in
// that frame (corners rounded to pixels, fold ends unset). Deterministic: the same call gives the
// same pixels.
OwnedDibImage paintSheetScene(const SheetSceneCase& c, int32_t width, int32_t height);
PageEntry sheetSceneOutline(const SheetSceneCase& c, int32_t width, int32_t height);

}  // namespace folivant::test
