/*
 * Constant tables describe the two bars, the labels, the shortcuts and the texts of the two lists,
 * and small functions answer questions about them. Labels and shortcuts are found by searching for
 * the command id, which tooltipText joins into one string. Button groups are recognised by id
 * instead, so the numbering in the header matters as much as the tables do. Nothing here changes
 * at run time: the checked look is worked out from the settings passed in, and the returned spans
 * and pointers stay valid for the whole run.
 */
#include "ui/toolbar_table.h"

#include <iterator>

namespace folivant {
namespace {

using enum ToolbarItemKind;

// Fields are command id, picture, kind and width. Separators and lists carry picture 0 as a
// filler, the same number as the open-folder button's picture, so the kind has to be looked at
// before the picture.
constexpr ToolbarItem kItems[] = {
    {kCmdOpenFolder, 0, kButton, 0},
    {0, 0, kSeparator, 0},
    {kCmdSelectAllNone, 1, kButton, 0},
    {0, 0, kSeparator, 0},
    {kCmdRotateNone, 2, kButton, 0},
    {kCmdRotate90Cw, 3, kButton, 0},
    {kCmdRotate180, 4, kButton, 0},
    {kCmdRotate90Ccw, 5, kButton, 0},
    {0, 0, kSeparator, 0},
    {kCmdPageSize, 0, kList, kPageSizeListWidth},
    {kCmdPageDpi, 0, kList, kResolutionListWidth},
    {kCmdPortrait, 6, kButton, 0},
    {kCmdLandscape, 7, kButton, 0},
    {kCmdPageSplit, 8, kButton, 0},
    {0, 0, kSeparator, 0},
    {kCmdGrayScale, 9, kButton, 0},
    {kCmdDocumentation, 10, kButton, 0},
    {0, 0, kSeparator, 0},
    {kCmdStartProcessing, 11, kButton, 0},
    {0, 0, kSeparator, 0},
    {kCmdOpenDocumentsFolder, 12, kButton, 0},
    {0, 0, kSeparator, 0},
    {kCmdAbout, 13, kButton, 0},
};

// Pictures continue at 14, after the first bar's 0 to 13.
constexpr ToolbarItem kSwitchItems[] = {
    {kCmdEdgeFinder, 14, kButton, 0},
    {kCmdPerspective, 15, kButton, 0},
    {kCmdCameraOrientation, 16, kButton, 0},
    {kCmdMakePdf, 17, kButton, 0},
    {kCmdPageView, 18, kButton, 0},
    {kCmdDewarp, 19, kButton, 0},
    {kCmdWhiten, 20, kButton, 0},
};

struct Label {
  int32_t id;
  const char* text;
};

// Ids are unique here; with a duplicate, the earlier entry would win.
constexpr Label kLabels[] = {
    {128, kProductName},
    {kCmdOpenFolder, "Open folder"},
    {kCmdSelectAllNone, "Select all/none"},
    {kCmdRotateNone, "Rotate none"},
    {kCmdRotate90Cw, "Rotate 90-CW"},
    {kCmdRotate180, "Rotate 180-"},
    {kCmdRotate90Ccw, "Rotate 90-CCW"},
    {kCmdPageSize, "Page Size"},
    {kCmdPageDpi, "Page DPI"},
    {kCmdPortrait, "Portrait"},
    {kCmdLandscape, "Landscape"},
    {kCmdPageSplit, "Page Split"},
    {kCmdGrayScale, "GrayScale"},
    {kCmdDocumentation, "Documentation"},
    {kCmdStartProcessing, "Start Processing"},
    {kCmdOpenDocumentsFolder, "Open Documents Folder"},
    {kCmdAbout, "About"},
    {kCmdEdgeFinder, "Edge finder (off: threshold search)"},
    {kCmdPerspective, "Perspective mapping"},
    {kCmdCameraOrientation, "Camera orientation (EXIF)"},
    {kCmdMakePdf, "Searchable PDF after processing"},
    {kCmdPageView, "Page view"},
    {kCmdDewarp, "Flatten curved pages"},
    {kCmdWhiten, "Even out the light"},
};

// Keys a user of desktop tools tries first; rotate left and right are the quarter turns.
constexpr Label kShortcuts[] = {
    {kCmdOpenFolder, "Ctrl+O"},
    {kCmdSelectAllNone, "Ctrl+A"},
    {kCmdRotate90Ccw, "Ctrl+L"},
    {kCmdRotate90Cw, "Ctrl+R"},
    {kCmdStartProcessing, "Ctrl+Return"},
    {kCmdAbout, "F1"},
    {kCmdEdgeFinder, "Ctrl+E"},
    {kCmdPerspective, "Ctrl+P"},
    {kCmdCameraOrientation, "Ctrl+U"},
    {kCmdMakePdf, "Ctrl+D"},
    {kCmdPageView, "Ctrl+I"},
    {kCmdDewarp, "Ctrl+F"},
    {kCmdWhiten, "Ctrl+B"},
};

// The order is the meaning: position 4 is A4, the index the settings record also uses for it. The
// assertion below catches a wrong number of names but not two that are swapped.
constexpr const char* kPageSizes[] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7",     "B0",
                                      "B1", "B2", "B3", "B4", "B5", "B6", "B7", "Letter", "Legal"};
static_assert(std::size(kPageSizes) == kPaperSizeCount);

constexpr const char* kResolutions[] = {"150DPI", "200DPI", "300DPI", "400DPI", "600DPI"};
static_assert(std::size(kResolutions) == kDpiCount);

// An unknown id gives an empty string, not null, so tooltipText can build a std::string from the
// result without a check.
const char* lookUp(std::span<const Label> labels, int32_t id) {
  for (const Label& label : labels) {
    if (label.id == id) return label.text;
  }
  return "";
}

}  // namespace

std::span<const ToolbarItem> toolbarItems() { return kItems; }

std::span<const ToolbarItem> switchBarItems() { return kSwitchItems; }

// Relies on the switch ids being consecutive, 350 to 356; a switch numbered outside that range
// would not be recognised.
bool isSwitchButton(int32_t commandId) {
  return commandId >= kCmdEdgeFinder && commandId <= kCmdWhiten;
}

// Named one by one because the ids are not consecutive: 352 to 354 lie between perspective and
// flattening and are not treatments.
bool isPageTreatment(int32_t commandId) {
  return commandId == kCmdPerspective || commandId == kCmdDewarp || commandId == kCmdWhiten;
}

const char* commandLabel(int32_t id) { return lookUp(kLabels, id); }

// The range starts just above the two lists, 320 and 321, which have no checked look.
bool isSettingButton(int32_t commandId) {
  return commandId >= kCmdPortrait && commandId <= kCmdDocumentation;
}

// Portrait and landscape read the same field, so exactly one of them is checked. Any non-zero
// value counts as set.
bool settingButtonChecked(const OutputSettings& settings, int32_t commandId) {
  switch (commandId) {
    case kCmdPortrait:
      return settings.landscape == 0;
    case kCmdLandscape:
      return settings.landscape != 0;
    case kCmdPageSplit:
      return settings.pageSplit != 0;
    case kCmdGrayScale:
      return settings.grayscale != 0;
    case kCmdDocumentation:
      return settings.documentation != 0;
    default:
      return false;
  }
}

std::span<const char* const> pageSizeItems() { return kPageSizes; }

std::span<const char* const> resolutionItems() { return kResolutions; }

// Letter and Legal are tested first because they are also valid positions in the table, which
// would give their full names. The range check then keeps -1 or 18 from reading outside it.
const char* pageSizeClosedText(int32_t pageSizeIndex) {
  if (pageSizeIndex == kPageSizeLetter) return "LTR";
  if (pageSizeIndex == kPageSizeLegal) return "LGL";
  if (pageSizeIndex < 0 || pageSizeIndex >= kPaperSizeCount) return "";
  return kPageSizes[pageSizeIndex];
}

const char* commandShortcut(int32_t commandId) { return lookUp(kShortcuts, commandId); }

// Id 300 gives "Open folder (Ctrl+O)", while 310, which has no shortcut, gives just "Rotate none".
std::string tooltipText(int32_t commandId) {
  if (commandId == 0) return {};
  std::string text = commandLabel(commandId);
  const std::string shortcut = commandShortcut(commandId);
  if (!text.empty() && !shortcut.empty()) text += " (" + shortcut + ")";
  return text;
}

}  // namespace folivant
