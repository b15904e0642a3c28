// The toolbar as data: its 23 entries in order (14 buttons, the separators, the two drop-down
// lists), the command ids with their labels, which buttons show a checked look, the items of the
// paper-size and resolution lists, and the keyboard shortcuts. The toolbar widget is built from
// this table; the commands use the ids.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "geometry/output_settings.h"

namespace folivant {

inline constexpr const char* kProductName = "Folivant";

// Command ids, also the ids of the label strings.
enum CommandId : int32_t {
  kCmdOpenFolder = 300,
  kCmdSelectAllNone = 301,
  kCmdRotateNone = 310,
  kCmdRotate90Cw = 311,
  kCmdRotate180 = 312,
  kCmdRotate90Ccw = 313,
  kCmdPageSize = 320,  // the paper-size list
  kCmdPageDpi = 321,   // the resolution list
  kCmdPortrait = 322,
  kCmdLandscape = 323,
  kCmdPageSplit = 324,
  kCmdGrayScale = 325,
  kCmdDocumentation = 326,
  kCmdStartProcessing = 330,
  kCmdOpenDocumentsFolder = 331,
  kCmdAbout = 340,
  // The window's own switches, on a second bar after the written one.
  kCmdEdgeFinder = 350,
  kCmdPerspective = 351,
  kCmdCameraOrientation = 352,
  kCmdMakePdf = 353,
  kCmdPageView = 354,
  kCmdDewarp = 355,
  kCmdWhiten = 356,
};

enum class ToolbarItemKind { kButton, kSeparator, kList };

struct ToolbarItem {
  int32_t commandId = 0;  // 0 for a plain separator
  int32_t image = 0;      // index into the 14-picture strip; buttons only
  ToolbarItemKind kind = ToolbarItemKind::kSeparator;
  int32_t width = 0;  // lists only: the width of the separator the list covers
};

inline constexpr int32_t kToolbarImageSize = 32;  // pictures are 32 x 32
inline constexpr int32_t kToolbarImageCount = 14;
inline constexpr int32_t kPageSizeListWidth = 60;
inline constexpr int32_t kResolutionListWidth = 110;
// An opened list reaches this much deeper than the closed one.
inline constexpr int32_t kListDropDownExtra = 500;

// The 23 entries from left to right.
std::span<const ToolbarItem> toolbarItems();

// The switches' bar, which follows the written one: its switches from left to right, pictures 14
// onward of the same strip. The page treatments among them (perspective, flattening, light) sit
// in a menu behind one button of the bar, the treatments button with picture 21, in their order
// here, so that the bar fits beside the written one in the window's first width.
std::span<const ToolbarItem> switchBarItems();
inline constexpr int32_t kSwitchImageCount = 7;
inline constexpr int32_t kTreatmentsImage = 21;
inline constexpr const char* kTreatmentsLabel = "Page treatments";

// True for the switches in the treatments button's menu.
bool isPageTreatment(int32_t commandId);

// True for the switches' buttons, whose checked look mirrors one of the window's options.
bool isSwitchButton(int32_t commandId);

// The label of a command id (string 300..340, 320 "Page Size" and 321 "Page DPI" included) or of
// 128, the product name; "" for any other id.
const char* commandLabel(int32_t id);

// True for the five buttons whose checked look mirrors a setting (322 to 326).
bool isSettingButton(int32_t commandId);

// The checked look a setting button must show for `settings`: 322 when portrait, 323 when
// landscape, 324, 325, 326 when their flag is set. False for every other id.
bool settingButtonChecked(const OutputSettings& settings, int32_t commandId);

// The paper-size list's 18 items: "A0".."A7", "B0".."B7", "Letter", "Legal"; an item's position is
// its pageSizeIndex.
std::span<const char* const> pageSizeItems();
// What the closed paper-size list shows for an item: the item itself, or for Letter and Legal,
// whose names do not fit the list's width, "LTR" and "LGL" (the open list shows the names).
const char* pageSizeClosedText(int32_t pageSizeIndex);
// The resolution list's 5 items, "150DPI".."600DPI"; an item's position is its dpiIndex.
std::span<const char* const> resolutionItems();

// The keyboard shortcut of a command in portable text ("Ctrl+O"), or "" when it has none.
const char* commandShortcut(int32_t commandId);

// A button's tooltip: its label, followed by " (shortcut)" when it has one; "" for id 0.
std::string tooltipText(int32_t commandId);

}  // namespace folivant
