// Made-up photographs of everyday scenes, drawn at random from a seed, each with the sheet's true
// corners: a sheet on a table whose whole top is in view and lighter than the floor around it
// (from above or at a slant), a sheet lying on other papers on a cluttered desk, and a video
// frame of a desk with a smallish sheet on it, soft, noisy and compressed; an invoice whose
// ruled boxes run close to its sides, a sheet turned far round, and a sheet folded once.
// Everything lies on one plane seen through one camera (a folded sheet's far part on a plane of
// its own), so that the table, the papers and the print on them all follow the same perspective;
// light falls unevenly, the sheet casts a faint shadow, and the camera adds blur, noise and JPEG
// compression; a sheet partly in the shadow of something out of view, or its far part much
// darker past a fold. Each case is its seed: the same case gives the same pixels. The edge finder
// is tuned on these; its tests and the scoring tool use them. They depend on the core only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/dib_image.h"

namespace folivant::test {

enum class DeskScene {
  kTableOnFloor,  // a sheet on a table top lighter than the floor, the table's whole top in view
  kPapersOnDesk,  // a sheet on top of other papers, with a few objects about
  kVideoFrame,    // a 1920 x 1080 frame of a desk, the sheet about a quarter of it, soft
  kInvoice,       // an invoice on a desk, its printed table's frame close to the sheet's sides
  kTurnedSheet,   // a sheet turned 30 to 60 degrees in the frame, now and then an invoice
  kFoldedSheet,   // a sheet folded once: its sides bend a little at the fold, lit unevenly
  kShadedSheet,   // a cast shadow across one side or corner of the sheet and the table, or a
                  // folded sheet whose far part is turned from the light, or both
};

struct DeskSceneCase {
  std::string name;
  DeskScene scene = DeskScene::kTableOnFloor;
  uint32_t seed = 0;
  // The frame: phone photographs at 1600 x 1200 either way round, video frames at 1920 x 1080,
  // unless a smaller frame is asked for (the tests' small fixtures).
  int32_t width = 0, height = 0;
};

// `perKind` cases of every scene, their seeds firstSeed, firstSeed + 1, ... for each kind.
std::vector<DeskSceneCase> deskSceneCases(int32_t perKind, uint32_t firstSeed = 1);

// The case of `scene` with `seed`, at the kind's own frame size, or at width x height when both
// are positive (the layout scales with the frame).
DeskSceneCase deskSceneCase(DeskScene scene, uint32_t seed, int32_t width = 0, int32_t height = 0);

struct DeskScenePhoto {
  OwnedDibImage image;              // 24-bit; empty when memory is short
  std::array<double, 8> corners{};  // top left, top right, bottom right, bottom left, pixels
};

DeskScenePhoto paintDeskScene(const DeskSceneCase& c);

}  // namespace folivant::test
