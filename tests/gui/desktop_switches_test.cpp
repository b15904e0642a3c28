// The window's own switches on real widgets, each end to end: the switch, the search or drawing it
// causes, the run, the settings file after a restart (with the record as the record alone writes
// it), the page view after a corner drag and the magnifier during one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <fstream>

#include "geometry/page_flatten.h"
#include "geometry/page_geometry.h"
#include "geometry/rotation.h"
#include "gui_test_support.h"
#include "image/load_image.h"
#include "image/png_codec.h"
#include "jobs/module_loader.h"
#include "jobs/photo_reading.h"
#include "pdf_readback.h"
#include "platform/qt/file_list.h"
#include "platform/qt/preview_pane.h"
#include "sheet_photo.h"
#include "text_page.h"
#include "ui/commands.h"
#include "ui/page_view.h"
#include "ui/preview_mapping.h"
#include "ui/settings_file.h"
#include "ui/toolbar_table.h"
#include "ui/window_layout.h"

namespace folivant::test {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  const std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

OwnedDibImage loadPicture(const fs::path& path) {
  ImageSlots slots;
  EXPECT_EQ(loadImageFile(path, slots), 1) << path;
  return takeLoaded(slots);
}

// Mean absolute difference per byte of two pictures of one size.
double meanDifference(const DibImage& a, const DibImage& b) {
  EXPECT_EQ(dibWidth(a), dibWidth(b));
  EXPECT_EQ(dibHeight(a), dibHeight(b));
  int64_t sum = 0;
  for (int32_t y = 0; y < dibHeight(a); ++y) {
    for (int32_t x = 0; x < 3 * dibWidth(a); ++x)
      sum += std::abs(dibRow(a, y)[x] - dibRow(b, y)[x]);
  }
  return static_cast<double>(sum) / (3.0 * dibWidth(a) * dibHeight(a));
}

// Drags the bottom-right handle by `by` in small steps and, before letting go, checks that the
// magnifier shows the shown photograph around the pixel the corner lands on. The landing pixel.
// With `viewBefore`, the page view must still be that one until the drag ends.
QPoint dragBottomRightAndCheckMagnifier(TestWindow& test, QPoint by,
                                        const QImage* viewBefore = nullptr) {
  PreviewPane* pane = test.window().previewPane();
  const QPoint start = pane->widgetPosition(test.state().preview.handles[2]);
  sendMouse(pane, QEvent::MouseMove, start, Qt::NoButton);
  sendMouse(pane, QEvent::MouseButtonPress, start, Qt::LeftButton);
  // The handle follows the pointer in small steps, as a hand drags it.
  for (int step = 1; step <= 5; ++step) {
    sendMouse(pane, QEvent::MouseMove, start + by * step / 5, Qt::LeftButton);
  }
  pane->repaint();
  EXPECT_TRUE(pane->drewMagnifier());
  if (viewBefore != nullptr) {
    EXPECT_EQ(pane->pageView(), *viewBefore);
  }
  const QPoint landing = pane->magnifiedPixel();
  const QImage& magnified = pane->magnifiedImage();
  EXPECT_EQ(magnified.size(), QSize(kMagnifierSide, kMagnifierSide));
  const DibImage shown = test.state().preview.image.get();
  for (const QPoint offset : {QPoint(0, 0), QPoint(-20, -20), QPoint(15, -25), QPoint(25, 10)}) {
    const QPoint at = landing + offset;
    if (at.x() < 0 || at.y() < 0 || at.x() >= dibWidth(shown) || at.y() >= dibHeight(shown)) {
      continue;
    }
    const uint8_t* photoPixel = dibRow(shown, at.y()) + 3 * at.x();
    const QPoint enlarged =
        (offset + QPoint(kMagnifiedPixels / 2, kMagnifiedPixels / 2)) * kMagnifierZoom +
        QPoint(1, 1);
    EXPECT_EQ(magnified.pixelColor(enlarged), QColor(photoPixel[2], photoPixel[1], photoPixel[0]))
        << offset.x() << "," << offset.y();
  }
  sendMouse(pane, QEvent::MouseButtonRelease, start + by, Qt::NoButton);
  pane->repaint();
  EXPECT_FALSE(pane->drewMagnifier());
  return landing;
}

// Opens `folder` for single pages in colour and gives its first row the outline `corners` (top
// left, top right, bottom right, bottom left), which it returns.
PageEntry openOnePageInColour(TestWindow& test, const fs::path& folder,
                              const std::array<Point, 4>& corners) {
  test.click(kCmdPageSplit);
  test.click(kCmdGrayScale);
  test.openFolder(folder);
  PageEntry entry = *test.state().folder.entry(0);
  entry.topLeft = corners[0];
  entry.topRight = corners[1];
  entry.bottomRight = corners[2];
  entry.bottomLeft = corners[3];
  test.state().folder.setEntry(0, entry);
  return entry;
}

TEST(DesktopSwitchesTest, EverySwitchAndLetterComeBackAfterARestartBesideAnUnchangedRecord) {
  TempDir dir;
  const fs::path file = dir / "status.ini";
  const std::string before =
      "[other]\nkeep=1\n[setting]\n0=" + encodeSettingsValue(OutputSettings{}) + "\n";
  writeBytes(file, std::vector<uint8_t>(before.begin(), before.end()));
  {
    TestWindow test(file);
    MainWindow& window = test.window();
    window.pageSizeList()->activated(kPageSizeLetter);
    test.pdfAnswer = CommandPort::PdfChoice{"Run", "eng"};
    for (const ToolbarItem& item : switchBarItems()) test.click(item.commandId);
    EXPECT_TRUE(test.messages.empty());
    window.close();
  }
  // The record holds A4 where the user chose Letter, and is byte for byte what the record alone
  // writes; our section follows it.
  OutputSettings record;
  record.pageSizeIndex = kInchPaperRecordIndex;
  writeBytes(dir / "record.ini", std::vector<uint8_t>(before.begin(), before.end()));
  ASSERT_TRUE(writeSettingsFile(dir / "record.ini", record));
  const std::string recordOnly = readText(dir / "record.ini");
  const std::string saved = readText(file);
  EXPECT_EQ(saved.substr(0, recordOnly.size()), recordOnly);
  EXPECT_EQ(readSettingsFile(file), record);

  TestWindow again(file);
  EXPECT_EQ(again.window().pageSizeList()->currentText(), "Letter");
  for (const ToolbarItem& item : switchBarItems()) {
    EXPECT_TRUE(again.window().commandAction(item.commandId)->isChecked()) << item.commandId;
  }
  const WindowOptions& options = again.state().options;
  EXPECT_EQ(options.finder, OutlineFinder::kEdges);
  EXPECT_EQ(options.mapping, PageMapping::kPerspective);
  EXPECT_TRUE(options.cameraOrientation);
  EXPECT_TRUE(options.makePdf);
  EXPECT_EQ(options.pdfName, "Run.pdf");
  EXPECT_EQ(options.pdfLanguage, "eng");
  EXPECT_TRUE(options.pageView);
  EXPECT_EQ(options.flattening, (PageFlattening{true, true}));
  EXPECT_EQ(again.state().settings.pageSizeIndex, kPageSizeLetter);
}

TEST(DesktopSwitchesTest, EveryPaperSizeFitsTheClosedList) {
  TestWindow test;
  QComboBox* list = test.window().pageSizeList();
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = false;
  const QRect text = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                   QStyle::SC_ComboBoxEditField, list);
  for (int index = 0; index < list->count(); ++index) {
    const QString shown = pageSizeClosedText(index);
    EXPECT_FALSE(shown.isEmpty()) << index;
    EXPECT_LE(list->fontMetrics().horizontalAdvance(shown), text.width()) << shown.toStdString();
  }
  // The open list names them in full.
  EXPECT_EQ(list->itemText(kPageSizeLetter), "Letter");
  EXPECT_EQ(list->itemText(kPageSizeLegal), "Legal");
}

TEST(DesktopSwitchesTest, TheSwitchBarSitsRightOfTheWrittenBarWithItsPictures) {
  TestWindow test;
  MainWindow& window = test.window();
  QToolBar* bar = window.switchBar();
  ASSERT_NE(bar, nullptr);
  // After the written bar's last button, which keeps its place.
  QToolBar* written = window.toolbar();
  const QWidget* about = written->widgetForAction(window.commandAction(kCmdAbout));
  ASSERT_NE(about, nullptr);
  EXPECT_GT(bar->geometry().left(), written->mapTo(&window, about->geometry().topRight()).x());
  // Everything on the bar shows in the window's first width: nothing spills into the bar's
  // overflow arrow.
  ASSERT_EQ(window.width(), kWindowWidth);
  for (const QToolButton* button : bar->findChildren<QToolButton*>()) {
    if (button->objectName() == "qt_toolbar_ext_button") {
      EXPECT_FALSE(button->isVisible());
    }
  }
  QToolButton* treatments = window.treatmentsButton();
  ASSERT_NE(treatments, nullptr);
  ASSERT_NE(treatments->menu(), nullptr);
  for (const ToolbarItem& item : switchBarItems()) {
    SCOPED_TRACE(item.commandId);
    QAction* action = window.commandAction(item.commandId);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->icon().isNull());
    EXPECT_FALSE(action->shortcut().isEmpty());
    // A page treatment is an item of the treatments button's menu, every other switch a button
    // of its own on the screen, within the window.
    const QWidget* button =
        isPageTreatment(item.commandId) ? treatments : bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_LE(bar->mapTo(&window, button->geometry().bottomRight()).x(), window.width());
    EXPECT_EQ(treatments->menu()->actions().contains(action), isPageTreatment(item.commandId));
  }
  // The treatments button looks checked while any of its treatments is on.
  EXPECT_FALSE(treatments->isChecked());
  test.click(kCmdWhiten);
  EXPECT_TRUE(treatments->isChecked());
  test.click(kCmdPerspective);
  test.click(kCmdWhiten);
  EXPECT_TRUE(treatments->isChecked());
  test.click(kCmdPerspective);
  EXPECT_FALSE(treatments->isChecked());
}

TEST(DesktopSwitchesTest, TheKeysReachTheirSwitchesWhileTheMenuIsClosed) {
  TestWindow test;
  MainWindow& window = test.window();
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  struct Case {
    int key;
    bool PageFlattening::*flag;
  };
  for (const Case c :
       {Case{Qt::Key_F, &PageFlattening::dewarp}, Case{Qt::Key_B, &PageFlattening::whiten}}) {
    SCOPED_TRACE(c.key);
    const bool before = test.state().options.flattening.*c.flag;
    QTest::keyClick(&window, static_cast<Qt::Key>(c.key), Qt::ControlModifier);
    EXPECT_NE(test.state().options.flattening.*c.flag, before);
  }
  QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(test.state().options.mapping, PageMapping::kPerspective);
  // The written buttons' keys still reach theirs: processing with no folder open says so.
  ASSERT_TRUE(test.messages.empty());
  QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(test.messages.size(), 1U);
  EXPECT_EQ(test.messages[0].text, kNoListviewItemText);
}

TEST(DesktopSwitchesTest, TheEdgeFinderSearchesTheRowsAgainAndTheRunCutsAlongItsOutlines) {
  TempDir dir;
  makePhotoFolder(dir, {{"a.png", 400}, {"b.jpg", 320}});
  TestWindow test;
  test.openFolder(dir.path());
  ASSERT_EQ(test.state().folder.count(), 2);
  std::string problem;
  const EdgeFinderModule* module = loadEdgeFinderModule(problem);
  ASSERT_NE(module, nullptr) << problem;
  std::vector<PageEntry> expected;
  for (int32_t row = 0; row < 2; ++row) {
    PageEntry entry = *test.state().folder.entry(row);
    const Expected<TurnedPhoto, ImageError> read =
        readTurnedPhoto(dir / test.state().folder.name(row), 0);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(module->locate(read->image.get(), test.state().settings.pageSplit, entry), 1);
    expected.push_back(entry);
  }
  test.click(kCmdEdgeFinder);
  EXPECT_TRUE(test.window().commandAction(kCmdEdgeFinder)->isChecked());
  for (int32_t row = 0; row < 2; ++row) EXPECT_EQ(*test.state().folder.entry(row), expected[row]);

  ASSERT_TRUE(test.selectRowAndWaitForLoad(0));
  const PreviewState& preview = test.state().preview;
  const FitRect fit{preview.fitLeft, preview.fitTop, preview.fitWidth, preview.fitHeight};
  EXPECT_EQ(preview.handles, pointsToHandles(expected[0], 400, 300, fit));
  test.window().fileList()->selectAll();
  test.click(kCmdStartProcessing);
  EXPECT_TRUE(fs::exists(dir / "documents" / "a_01a.png"));
  EXPECT_TRUE(fs::exists(dir / "documents" / "b_01b.jpg"));
  EXPECT_TRUE(test.messages.empty());
}

TEST(DesktopSwitchesTest, TheCameraTurnShowsAndProcessesAPhoneShotUpright) {
  TempDir dir;
  OwnedDibImage upright(makeSheetPhoto(160, 120, 20, 10, 130, 100));
  ImageSlots slots;
  ASSERT_EQ(rotateImage(upright.get().header, slots, upright.get().pixels, 270), 1);
  OwnedDibImage stored(slots.rotated);
  ASSERT_TRUE(writeJpegWithOrientation(dir / "phone.jpg", stored.get(), 6));
  ASSERT_TRUE(writeJpegWithOrientation(dir / "upright.jpg", upright.get(), 1));
  TestWindow test;
  test.openFolder(dir.path());
  test.click(kCmdCameraOrientation);
  EXPECT_EQ(test.state().folder.entry(0)->rotation, 90);
  EXPECT_EQ(test.state().folder.entry(1)->rotation, 0);
  ASSERT_TRUE(test.selectRowAndWaitForLoad(0));
  EXPECT_EQ(dibWidth(test.state().preview.image.get()), 160);
  EXPECT_EQ(dibHeight(test.state().preview.image.get()), 120);
  // The magnifier works in the frame the user sees.
  const QPoint landing = dragBottomRightAndCheckMagnifier(test, QPoint(-4, -3));
  EXPECT_EQ(test.state().folder.entry(0)->bottomRight.x, landing.x());
  EXPECT_EQ(test.state().folder.entry(0)->bottomRight.y, landing.y());

  test.click(kCmdPageSplit);  // one page each
  test.window().fileList()->selectAll();
  test.click(kCmdStartProcessing);
  const OwnedDibImage phone = loadPicture(dir / "documents" / "phone_01a.jpg");
  const OwnedDibImage plain = loadPicture(dir / "documents" / "upright_01a.jpg");
  // The same page, give or take what two JPEG encodings of the photograph differ by.
  EXPECT_LT(meanDifference(phone.get(), plain.get()), 3.0);
}

TEST(DesktopSwitchesTest, PerspectiveCutsThePagesAlongTheOutlinesHomography) {
  TempDir dir;
  makePhotoFolder(dir, {{"slant.png", 400}});
  TestWindow test;
  const PageEntry slanted =
      openOnePageInColour(test, dir.path(), {{{90, 40}, {300, 50}, {380, 280}, {20, 270}}});
  test.click(kCmdPerspective);
  test.window().fileList()->selectAll();
  test.click(kCmdStartProcessing);

  const OwnedDibImage photo = loadPicture(dir / "slant.png");
  ImageSlots pages, bilinear;
  ASSERT_EQ(resamplePages(photo.get(), outlinePoints(slanted), test.state().settings, pages,
                          PageMapping::kPerspective),
            1);
  ASSERT_EQ(resamplePages(photo.get(), outlinePoints(slanted), test.state().settings, bilinear,
                          PageMapping::kBilinear),
            1);
  OwnedDibImage expected(pages.rotated);
  OwnedDibImage other(bilinear.rotated);
  const OwnedDibImage written = loadPicture(dir / "documents" / "slant_01a.png");
  EXPECT_EQ(meanDifference(written.get(), expected.get()), 0.0);
  EXPECT_GT(meanDifference(written.get(), other.get()), 0.0);
}

// The brightest tenth of a view column band's pixels: the paper's brightness there, whatever ink
// lies on it.
int paperBrightness(const QImage& view, int left, int right) {
  std::vector<int> values;
  for (int y = view.height() / 8; y < view.height() * 7 / 8; ++y) {
    for (int x = left; x < right; ++x) values.push_back(qGray(view.pixel(x, y)));
  }
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() * 9 / 10];
}

TEST(DesktopSwitchesTest, FlatteningShowsInThePageViewAndTheRunWritesTheFlattenedPage) {
  // A printed page on a dark table, its left half in deep shadow.
  std::vector<std::string> lines;
  for (int i = 0; i < 14; ++i) lines.push_back("flat pages from curled paper " + std::to_string(i));
  TextPage text = makeTextPage(600, 840, lines, 22, 40);
  ASSERT_FALSE(text.image.empty());
  OwnedDibImage photo(photographOnTable(text.image.get(), 60));
  ASSERT_FALSE(photo.empty());
  const int32_t width = dibWidth(photo.get());
  for (int32_t y = 0; y < dibHeight(photo.get()); ++y) {
    uint8_t* row = dibRow(photo.get(), y);
    for (int32_t x = 0; x < width / 2; ++x) {
      for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(row[3 * x + c] * 45 / 100);
    }
  }
  TempDir dir;
  ASSERT_EQ(writePngFile(dir / "shadow.png", photo.get()), 1);

  TestWindow test;
  // The sheet's own corners: the search may leave out paper this dark.
  openOnePageInColour(test, dir.path(), {{{60, 60}, {659, 60}, {659, 899}, {60, 899}}});
  test.click(kCmdPageView);
  ASSERT_TRUE(test.selectRowAndWaitForLoad(0));
  QApplication::processEvents();
  PreviewPane* pane = test.window().previewPane();
  const QImage plain = pane->pageView();
  ASSERT_FALSE(plain.isNull());
  const int quarter = plain.width() / 4;
  const int shadowed = paperBrightness(plain, quarter / 2, quarter);
  const int lit = paperBrightness(plain, 3 * quarter, plain.width() - quarter / 2);
  EXPECT_LT(shadowed, lit * 6 / 10);

  // Whitened, the view's paper is as bright in the shadow as in the light.
  test.click(kCmdWhiten);
  const QImage whitened = pane->pageView();
  ASSERT_EQ(whitened.size(), plain.size());
  EXPECT_GE(paperBrightness(whitened, quarter / 2, quarter), 235);
  EXPECT_GE(paperBrightness(whitened, 3 * quarter, whitened.width() - quarter / 2), 235);
  test.click(kCmdDewarp);
  EXPECT_FALSE(pane->pageView().isNull());

  // The run writes what the flattening makes of the outline the window holds.
  test.window().fileList()->selectAll();
  test.click(kCmdStartProcessing);
  EXPECT_TRUE(test.messages.empty());
  const OwnedDibImage stored = loadPicture(dir / "shadow.png");
  ImageSlots pages;
  ASSERT_EQ(flattenPages(stored.get(), outlinePoints(*test.state().folder.entry(0)),
                         test.state().settings, pages, PageMapping::kBilinear,
                         PageFlattening{true, true}),
            1);
  const OwnedDibImage expected(pages.rotated);
  const OwnedDibImage written = loadPicture(dir / "documents" / "shadow_01a.png");
  EXPECT_EQ(meanDifference(written.get(), expected.get()), 0.0);
}

TEST(DesktopSwitchesTest, ThePdfOfARunHoldsItsPagesAndIsReplacedOnlyWhenTheUserAgrees) {
  TempDir dir;
  makePhotoFolder(dir, {{"a.jpg", 400}, {"b.jpg", 320}});
  TestWindow test;
  test.pdfAnswer = CommandPort::PdfChoice{"book", ""};
  test.click(kCmdMakePdf);
  test.openFolder(dir.path());
  test.window().fileList()->selectAll();
  test.click(kCmdStartProcessing);
  const fs::path pdf = dir / "documents" / "book.pdf";
  std::vector<PdfPageView> pages = readPdfPages(pdf);
  // Reading order: each spread's left-hand page b first, files in list order.
  const char* order[] = {"a_01b.jpg", "a_01a.jpg", "b_01b.jpg", "b_01a.jpg"};
  ASSERT_EQ(pages.size(), std::size(order));
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::vector<uint8_t> file = readBytes(dir / "documents" / order[i]);
    EXPECT_TRUE(pages[i].picture.raw == std::string(file.begin(), file.end())) << order[i];
  }
  EXPECT_TRUE(test.messages.empty());
  EXPECT_TRUE(test.replaceQuestions.empty());

  // Again: the user keeps the PDF there, then lets the next run replace it.
  const std::vector<uint8_t> first = readBytes(pdf);
  test.replaceAnswer = false;
  test.click(kCmdStartProcessing);
  ASSERT_EQ(test.replaceQuestions.size(), 1u);
  EXPECT_EQ(readBytes(pdf), first);
  test.replaceAnswer = true;
  test.click(kCmdStartProcessing);
  EXPECT_EQ(test.replaceQuestions.size(), 2u);
  pages = readPdfPages(pdf);
  ASSERT_EQ(pages.size(), 4u);
  const std::vector<uint8_t> third = readBytes(dir / "documents" / "a_03b.jpg");
  EXPECT_TRUE(pages[0].picture.raw == std::string(third.begin(), third.end()));
}

TEST(DesktopSwitchesTest, ThePageViewFollowsACornerDragAndTheMagnifierShowsWhereItLands) {
  TempDir dir;
  makePhotoFolder(dir, {{"big.png", 1600}});
  TestWindow test;
  test.openFolder(dir.path());
  test.click(kCmdPageView);
  ASSERT_TRUE(test.selectRowAndWaitForLoad(0));
  QApplication::processEvents();
  PreviewPane* pane = test.window().previewPane();
  const QImage view = pane->pageView();
  ASSERT_FALSE(view.isNull());
  // Two A6 pages side by side right of the photograph, which keeps the left three fifths.
  const PixelSize paper = pagePixelSize(0, 6, 0);
  const int pageWidth = (view.width() - kPageViewGap) / 2;
  EXPECT_NEAR(static_cast<double>(view.height()) / pageWidth,
              static_cast<double>(paper.height) / paper.width, 0.02);
  const PreviewState& preview = test.state().preview;
  EXPECT_LE(preview.fitLeft + preview.fitWidth, pane->contentsRect().width() * 3 / 5);
  EXPECT_GE(pane->pageViewRect().left(), pane->contentsRect().width() * 3 / 5);

  // During the drag the magnifier shows where the corner lands; the view waits for its end.
  const QPoint landing = dragBottomRightAndCheckMagnifier(test, QPoint(-20, -15), &view);
  const PageEntry& entry = *test.state().folder.entry(0);
  EXPECT_EQ(QPoint(entry.bottomRight.x, entry.bottomRight.y), landing);
  // After it: the page as the new outline cuts it.
  EXPECT_NE(pane->pageView(), view);
  EXPECT_EQ(pane->pageView().size(), view.size());

  // Off: the photograph takes the whole pane again.
  test.click(kCmdPageView);
  EXPECT_TRUE(pane->pageView().isNull());
  EXPECT_GT(preview.fitLeft + preview.fitWidth, pane->contentsRect().width() * 3 / 5);
}

}  // namespace
}  // namespace folivant::test
