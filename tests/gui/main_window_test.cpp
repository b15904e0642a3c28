// The desktop program's main roads on real widgets: opening a folder, previewing, dragging a
// handle, turning, the split and landscape re-analysis, processing with its report, the four
// messages, the settings file across a start and an end, and the single-instance guard.
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <future>

#include "geometry/page_entry.h"
#include "gui_test_support.h"
#include "platform/qt/file_list.h"
#include "platform/qt/instance_guard.h"
#include "platform/qt/job_dialogs.h"
#include "platform/qt/preview_pane.h"
#include "platform/qt/progress_bar.h"
#include "ui/preview_mapping.h"
#include "ui/settings_file.h"
#include "ui/toolbar_table.h"

namespace folivant::test {
namespace {

// Three readable photographs (400 x 300, sheet inset by a tenth), a damaged one and a text file.
std::filesystem::path standardFolder(const TempDir& dir) {
  // The photographs are written as b, a, c, so rows in the order a, b, c do not simply repeat the
  // order of creation. Heights follow as three quarters of the widths: 240, 300 and 150.
  makePhotoFolder(dir, {{"b.png", 320}, {"a.jpg", 400}, {"c.bmp", 200}});
  // The extension gets it listed, but its six bytes hold no picture: its size cell stays empty and
  // processing reports it.
  writeBytes(dir / "damaged.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02});
  writeBytes(dir / "notes.txt", {'h', 'i'});
  return dir.path();
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  // In Qt a move event names no button of its own; what is held down during a drag travels in
  // `buttons`. sendEvent() delivers at once, so the effects can be checked on the next line.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Returns a copy, so an entry can be kept for comparison while the window changes the original. To
// change an entry, a test goes through state().folder. The row must exist, since the result of
// entry() is dereferenced unchecked.
PageEntry entryOf(TestWindow& test, int32_t row) { return *test.state().folder.entry(row); }

TEST(MainWindowTest, OpeningAFolderListsItsImagesWithTheirColumnsAndEntries) {
  TempDir dir;
  TestWindow test;
  test.openFolder(standardFolder(dir));

  FileList* list = test.window().fileList();
  const char* headings[] = {"File Name", "Image Size", "File Size", "Update Time"};
  const int widths[] = {150, 80, 70, 120};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(list->horizontalHeaderItem(column)->text(), headings[column]);
    EXPECT_EQ(list->columnWidth(column), widths[column]);
  }
  EXPECT_TRUE(list->showGrid());
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);

  // Listing order, without the text file; the damaged photo keeps its row.
  ASSERT_EQ(list->rowCount(), 4);
  const char* names[] = {"a.jpg", "b.png", "c.bmp", "damaged.jpg"};
  const char* sizes[] = {"400 x 300", "320 x 240", "200 x 150", ""};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(list->cellText(row, 0), names[row]);
    EXPECT_EQ(list->cellText(row, 1), sizes[row]);
    // The cell must hold a plain byte count: toLongLong() gives 0 for text with a unit or
    // separators.
    EXPECT_EQ(list->cellText(row, 2).toLongLong(), std::filesystem::file_size(dir / names[row]));
    // The time differs from run to run, so just the length of its text is checked.
    EXPECT_EQ(list->cellText(row, 3).size(), 19);
    EXPECT_EQ(list->item(row, 1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  }
  ASSERT_EQ(test.state().folder.count(), 4);
  const PageEntry first = entryOf(test, 0);
  // A tenth of 400 x 300 is 40 and 30, which puts the sheet's corners at (40, 30) and (360, 270).
  // The outline comes from a search in the picture, hence the 3 pixels of tolerance.
  EXPECT_NEAR(first.topLeft.x, 40, 3);
  EXPECT_NEAR(first.topLeft.y, 30, 3);
  EXPECT_NEAR(first.bottomRight.x, 360, 3);
  EXPECT_NEAR(first.bottomRight.y, 270, 3);
  EXPECT_EQ(test.state().folderPath, dir.path());
  EXPECT_EQ(test.state().selectionActive.load(), 1);
}

TEST(MainWindowTest, SelectingARowShowsItWithHandlesWhereTheMappingPutsThem) {
  TempDir dir;
  TestWindow test;
  test.openFolder(standardFolder(dir));
  ASSERT_TRUE(test.selectRowAndWaitForLoad(0));
  EXPECT_TRUE(test.window().fileList()->isEnabled());

  PreviewState& preview = test.state().preview;
  ASSERT_TRUE(preview.holdsImage());
  EXPECT_EQ(dibWidth(preview.image.get()), 400);
  EXPECT_EQ(preview.filePath, dir / "a.jpg");
  PreviewPane* pane = test.window().previewPane();
  // The expected fit is worked out from the pane's present size, so the test does not depend on
  // how large the window opens.
  const FitRect fit =
      fitRectangle(400, 300, pane->contentsRect().width(), pane->contentsRect().height());
  EXPECT_EQ(preview.handles, pointsToHandles(entryOf(test, 0), 400, 300, fit));

  // What is on the screen: green squares on the handles, the photograph's dark table elsewhere.
  const QImage shot = pane->grab().toImage();
  for (int i = 0; i < 6; ++i) {
    const QPoint at = pane->widgetPosition(preview.handles[static_cast<size_t>(i)]);
    EXPECT_EQ(shot.pixelColor(at), QColor(0, 255, 0)) << "handle " << i;
  }
  // Three pixels in from the fitted picture's corner is still within the tenth that surrounds the
  // sheet.
  const QPoint table = pane->widgetPosition({fit.left + 3, fit.top + 3});
  EXPECT_LT(shot.pixelColor(table).green(), 80);
}

TEST(MainWindowTest, DraggingAHandleRewritesTheEntryThroughTheMapping) {
  TempDir dir;
  TestWindow test;
  test.openFolder(standardFolder(dir));
  ASSERT_TRUE(test.selectRowAndWaitForLoad(0));
  PreviewPane* pane = test.window().previewPane();
  PreviewState& preview = test.state().preview;
  // A copy, because the drag rewrites preview.handles in place.
  const std::array<Point, 6> before = preview.handles;

  const QPoint start = pane->widgetPosition(before[2]);  // bottomRight
  // Up and to the left moves the bottom right corner inwards, so the target stays within the
  // picture.
  const QPoint end = start + QPoint(-6, -5);
  // A move with no button held is hovering: it changes the cursor over a handle and must not start
  // a drag.
  sendMouse(pane, QEvent::MouseMove, start, Qt::NoButton);
  EXPECT_EQ(pane->cursor().shape(), Qt::SizeAllCursor);
  sendMouse(pane, QEvent::MouseButtonPress, start, Qt::LeftButton);
  sendMouse(pane, QEvent::MouseMove, end, Qt::LeftButton);
  sendMouse(pane, QEvent::MouseButtonRelease, end, Qt::NoButton);

  // Handle 2 must follow the pointer pixel for pixel, and the other five must stay where they
  // were.
  std::array<Point, 6> moved = before;
  moved[2] = {before[2].x - 6, before[2].y - 5};
  EXPECT_EQ(preview.handles, moved);
  // Starts from the entry as it is after the drag and overwrites its points from the expected
  // handles. The comparison is then about the outline alone, computed with the fit that the
  // preview recorded.
  PageEntry expected = entryOf(test, 0);
  const FitRect fit{preview.fitLeft, preview.fitTop, preview.fitWidth, preview.fitHeight};
  handlesToPoints(moved, 400, 300, fit, expected);
  EXPECT_EQ(outlinePoints(entryOf(test, 0)), outlinePoints(expected));
  // A second check that does not use the mapping: the corner began at about 360. Were the picture
  // shown at full size, 6 pixels would bring it to about 354.
  EXPECT_LT(entryOf(test, 0).bottomRight.x, 358);
}

TEST(MainWindowTest, TurningThePreviewTurnsTheEntryAndSearchesTheTurnedPicture) {
  TempDir dir;
  TestWindow test;
  test.openFolder(standardFolder(dir));
  ASSERT_TRUE(test.selectRowAndWaitForLoad(0));
  // A dragged corner is replaced by the new search.
  test.state().folder.entry(0)->topLeft = {5, 5};

  // click() returns before the turned picture is loaded; the signal arrives from the event loop
  // during wait().
  QSignalSpy ended(&test.window(), &MainWindow::previewLoadEnded);
  test.click(kCmdRotate90Cw);
  ASSERT_TRUE(ended.wait(10000));
  // Turned by 90 degrees, 400 x 300 becomes 300 x 400, so the sheet's inset is now 30 across and
  // 40 down. The planted corner at (5, 5) lies outside the tolerance and could not pass.
  const PageEntry turned = entryOf(test, 0);
  EXPECT_EQ(turned.rotation, 90);
  EXPECT_EQ(dibWidth(test.state().preview.image.get()), 300);
  EXPECT_EQ(dibHeight(test.state().preview.image.get()), 400);
  EXPECT_NEAR(turned.topLeft.x, 30, 3);
  EXPECT_NEAR(turned.topLeft.y, 40, 3);
  EXPECT_NEAR(turned.bottomRight.x, 270, 3);
  EXPECT_NEAR(turned.bottomRight.y, 360, 3);

  // From 90 the entry goes back to 0, and the picture is loaded again at its first width.
  test.click(kCmdRotateNone);
  ASSERT_TRUE(test.waitForLoad());
  EXPECT_EQ(entryOf(test, 0).rotation, 0);
  EXPECT_EQ(dibWidth(test.state().preview.image.get()), 400);
}

TEST(MainWindowTest, SplitAndLandscapeSearchEveryOutlineAgainAndShowTheirLooks) {
  TempDir dir;
  TestWindow test;
  test.openFolder(standardFolder(dir));
  // Plants a corner no search would find: the smallest expected inset is 20 pixels, so (1, 1)
  // fails each check below unless the outline was searched again. Row 3 is the damaged file and is
  // left out.
  auto spoil = [&] {
    for (int32_t row = 0; row < 3; ++row) test.state().folder.entry(row)->topLeft = {1, 1};
  };
  auto checked = [&](int32_t id) { return test.window().commandAction(id)->isChecked(); };
  ASSERT_TRUE(checked(kCmdPageSplit));

  spoil();
  test.click(kCmdPageSplit);
  EXPECT_EQ(test.state().settings.pageSplit, 0);
  EXPECT_FALSE(checked(kCmdPageSplit));
  // Nothing waits between the click and these checks, so the search has to be finished when
  // click() returns. Row 2 is 200 pixels wide, which puts its corner at 20.
  EXPECT_NEAR(entryOf(test, 0).topLeft.x, 40, 3);  // searched again
  EXPECT_NEAR(entryOf(test, 2).topLeft.x, 20, 3);

  test.click(kCmdPageSplit);
  ASSERT_TRUE(checked(kCmdPageSplit));
  // Spoiled once more, as outlines left by an earlier search would pass the check after the
  // landscape click.
  spoil();
  test.click(kCmdLandscape);
  EXPECT_EQ(test.state().settings.landscape, 1);
  // Landscape and split exclude each other: choosing landscape clears the split in the settings as
  // well as on the toolbar.
  EXPECT_EQ(test.state().settings.pageSplit, 0);
  EXPECT_TRUE(checked(kCmdLandscape));
  EXPECT_FALSE(checked(kCmdPortrait));
  EXPECT_FALSE(checked(kCmdPageSplit));
  EXPECT_NEAR(entryOf(test, 1).topLeft.x, 32, 3);

  // Split while landscape: nothing, not even the click's own look.
  test.click(kCmdPageSplit);
  // Triggering a checkable action flips its look by itself, so the window has to set it back when
  // it ignores the command.
  EXPECT_FALSE(checked(kCmdPageSplit));
  test.click(kCmdPortrait);
  EXPECT_TRUE(checked(kCmdPortrait));
  EXPECT_FALSE(checked(kCmdLandscape));
  EXPECT_TRUE(test.window().fileList()->isEnabled());
}

TEST(MainWindowTest, ProcessingWritesThePagesClosesItsDialogAndNamesTheFailedFile) {
  TempDir dir;
  TestWindow test;
  test.openFolder(standardFolder(dir));
  // Takes in the damaged row too, so that the run meets one file it cannot read.
  test.window().fileList()->selectAll();
  test.click(kCmdStartProcessing);

  // A page keeps the stem and extension of its photograph. The pages are looked for directly after
  // the click, which therefore has to return when the run is over, not when it starts.
  for (const char* page : {"a_01a.jpg", "a_01b.jpg", "b_01a.png", "b_01b.png", "c_01a.bmp"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / "documents" / page)) << page;
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // One message for the whole run: the failed file neither stops the others nor hides their pages.
  ASSERT_EQ(test.messages.size(), 1u);
  EXPECT_EQ(test.messages[0].title, "Processing Error");
  EXPECT_TRUE(test.messages[0].text.contains("damaged.jpg")) << test.messages[0].text.toStdString();
  // This works because "damaged.jpg" ends in "d.jpg" and so does not itself contain "a.jpg".
  EXPECT_FALSE(test.messages[0].text.contains("a.jpg"));

  // The window's request ends in the test's callback, which notes the folder instead of starting a
  // file manager.
  test.click(kCmdOpenDocumentsFolder);
  ASSERT_EQ(test.openedFolders.size(), 1u);
  EXPECT_EQ(test.openedFolders[0].toStdString(), (dir / "documents").string());
}

TEST(MainWindowTest, EachCheckShowsItsMessageWithItsTitle) {
  struct Case {
    const char* name;
    bool openFolder;
    bool selectRow;
    int32_t command;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {"empty list", false, false, kCmdStartProcessing, "Error", "No listview item."},
      {"nothing selected", true, false, kCmdStartProcessing, "Error", "No select item."},
      {"no folder yet", false, false, kCmdOpenDocumentsFolder, "Open Error",
       "No folder is selected."},
      {"no output folder", true, false, kCmdOpenDocumentsFolder, "Open Error",
       "There's no such file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder and window for each case, so the single message counted below belongs to that
    // case's click.
    TempDir dir;
    TestWindow test;
    // Opening a folder must leave no row selected; the "nothing selected" case depends on it.
    if (c.openFolder) test.openFolder(standardFolder(dir));
    test.click(c.command);
    ASSERT_EQ(test.messages.size(), 1u);
    EXPECT_EQ(test.messages[0].title, c.title);
    EXPECT_EQ(test.messages[0].text, c.text);
    // A refused command must not create the output folder, nor may the request to open it.
    EXPECT_FALSE(std::filesystem::exists(dir / "documents"));
  }
}

TEST(MainWindowTest, SettingsComeFromStatusIniAndGoBackWhenTheWindowCloses) {
  TempDir dir;
  const std::filesystem::path file = dir / "status.ini";
  OutputSettings stored;
  stored.pageSizeIndex = 9;
  stored.dpiIndex = 4;
  stored.landscape = 1;
  stored.pageSplit = 1;  // with landscape: comes up without the split
  stored.grayscale = 5;  // any non-zero flag comes up as 1
  stored.documentation = 0;
  {
    // The block closes the stream, so the text is written out before the window reads the file.
    // The foreign section is there to show that saving leaves it alone.
    std::ofstream out(file);
    out << "[other]\nkeep=1\n[setting]\n0=" << encodeSettingsValue(stored) << "\n";
  }
  {
    TestWindow test(file);
    MainWindow& window = test.window();
    EXPECT_EQ(window.pageSizeList()->currentText(), "B1");
    EXPECT_EQ(window.resolutionList()->currentText(), "600DPI");
    const std::pair<int32_t, bool> looks[] = {{kCmdPortrait, false},
                                              {kCmdLandscape, true},
                                              {kCmdPageSplit, false},
                                              {kCmdGrayScale, true},
                                              {kCmdDocumentation, false}};
    for (const auto& [id, on] : looks) EXPECT_EQ(window.commandAction(id)->isChecked(), on) << id;
    // The split is dropped from the settings themselves, not just from the button's look.
    EXPECT_EQ(test.state().settings.pageSplit, 0);

    // QComboBox emits activated() when a user chooses an entry and not on setCurrentIndex(), so
    // the test emits the signal itself.
    window.pageSizeList()->activated(2);  // the user picks "A2"
    test.click(kCmdDocumentation);
    window.close();
  }
  // Two values carry the changes made in the window, the page size (9 to 2) and documentation (0
  // to 1). The rest come back as the window held them: the split as 0 and grayscale as 1, not as
  // the 1 and 5 first stored.
  const OutputSettings saved = readSettingsFile(file);
  EXPECT_EQ(saved.pageSizeIndex, 2);
  EXPECT_EQ(saved.dpiIndex, 4);
  EXPECT_EQ(saved.landscape, 1);
  EXPECT_EQ(saved.pageSplit, 0);
  EXPECT_EQ(saved.grayscale, 1);
  EXPECT_EQ(saved.documentation, 1);
  const std::vector<uint8_t> bytes = readBytes(file);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("[other]\nkeep=1\n"), std::string::npos);
}

TEST(MainWindowTest, ProgressBarSplitsItsLabelAtTheDonePart) {
  TwoColourProgressBar bar;
  bar.resize(300, 20);
  bar.setRange(0, 8);
  bar.setPosition(3);
  // 3 of 8 is 37.5 percent, and the label cuts the fraction off. The split does the same in
  // pixels: a width of 300 would give 112.
  EXPECT_EQ(bar.label(), "37%");
  EXPECT_EQ(bar.splitX(), bar.contentsRect().width() * 3 / 8);
  const QImage shot = bar.grab().toImage();
  const QRect area = bar.contentsRect();
  // Samples two pixels in from the left and right ends, one on each side of the split at three
  // eighths of the width.
  EXPECT_EQ(shot.pixelColor(area.left() + 2, area.top() + 2),
            bar.palette().color(QPalette::Highlight));
  EXPECT_EQ(shot.pixelColor(area.right() - 2, area.top() + 2),
            bar.palette().color(QPalette::Button));
}

TEST(MainWindowTest, StopTurnsIntoADisabledCancelingAndTheRunEndsAtTheNextStage) {
  TempDir dir;
  std::vector<std::pair<std::string, int>> photos;
  // Numbering from 10 to 21 keeps two digits in each name, so order by name is also order by
  // number.
  for (int i = 0; i < 12; ++i) photos.push_back({"p" + std::to_string(10 + i) + ".png", 640});
  makePhotoFolder(dir, photos);
  TestWindow test;
  test.openFolder(dir.path());
  test.window().fileList()->selectAll();
  bool sawCanceling = false;
  // The handler is connected before the click because the whole run takes place inside click();
  // afterwards there would be no run left to stop.
  QObject::connect(&test.window(), &MainWindow::transformStarted, [&](TransformDialog* dialog) {
    QTest::keyClick(dialog, Qt::Key_Escape);  // Escape acts as Stop
    // The button is read straight after the key press, while the dialog still exists.
    sawCanceling =
        dialog->stopButton()->text() == kCancelingText && !dialog->stopButton()->isEnabled();
  });
  test.click(kCmdStartProcessing);
  EXPECT_TRUE(sawCanceling);
  size_t written = 0;
  // directory_iterator throws when the folder is missing, so a stopped run must still have created
  // it.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "documents")) {
    // Only whole, published pages: the files in work were dropped with their temporary files.
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    ++written;
  }
  // Split pages: at most two per file in work when Stop came, none of the later files.
  EXPECT_LE(written, 2u * static_cast<size_t>(processorCount()));
  // Stopping is the user's choice and is not reported as an error.
  EXPECT_TRUE(test.messages.empty());
}

TEST(MainWindowTest, ANameThatIsNotUtf8IsPreviewedAndProcessedUnderItsOwnBytes) {
  // Byte 0xE9 alone: a Latin-1 "é", not valid UTF-8. Decoded for display it becomes U+FFFD, so
  // the file is found only if its bytes travel from the listing to the jobs untouched.
  const std::string latin1Name = "caf\xE9.png";
  TempDir dir;
  makePhotoFolder(dir, {{latin1Name, 320}});
  TestWindow test;
  test.openFolder(dir.path());
  FileList* list = test.window().fileList();
  ASSERT_EQ(list->rowCount(), 1);
  // The expected text comes from Qt's own decoding of the same bytes, so the test does not fix how
  // the odd byte is displayed.
  EXPECT_EQ(list->cellText(0, 0), QFile::decodeName(QByteArray::fromStdString(latin1Name)));
  EXPECT_EQ(list->cellText(0, 1), "320 x 240");

  ASSERT_TRUE(test.selectRowAndWaitForLoad(0));
  EXPECT_TRUE(test.state().preview.holdsImage());
  // native() compares the stored bytes. The decoded text would not do, because different bytes can
  // decode to the same replacement character.
  EXPECT_EQ(test.state().preview.filePath.native(), (dir / latin1Name).native());

  test.click(kCmdStartProcessing);
  // Adds a failure for each message with its text, which tells more than a check that the list is
  // empty.
  for (const Message& message : test.messages) ADD_FAILURE() << message.text.toStdString();
  size_t written = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(dir / "documents")) {
    ++written;
  }
  EXPECT_GT(written, 0u);
}

TEST(MainWindowTest, AMistypedFolderShowsAnOpenErrorAndOpensNothing) {
  TempDir dir;
  TestWindow test;
  test.openFolder(standardFolder(dir));
  ASSERT_EQ(test.window().fileList()->rowCount(), 4);
  const std::filesystem::path mistyped = dir / "scnas";
  // Goes straight to the window's method with a path that does not exist, without the folder
  // browser.
  test.window().openFolderPath(mistyped);
  ASSERT_EQ(test.messages.size(), 1u);
  EXPECT_EQ(test.messages[0].title, "Open Error");
  EXPECT_TRUE(test.messages[0].text.contains(QString::fromStdString(mistyped.string())));
  EXPECT_TRUE(test.messages[0].text.contains("No such folder"));
  // This way of opening gives up the earlier folder even when the new one fails. A path given to
  // takeHandOver() behaves differently: there the open folder and its rows stay.
  EXPECT_EQ(test.window().fileList()->rowCount(), 0);
  EXPECT_TRUE(test.state().folderPath.empty());
}

// Runs the program as a later start would, with `runtimeDir` as its user's runtime folder, while
// this process's event loop keeps turning (the owner answers the hand-over from it).
struct SecondStart {
  int exitCode = -1;
  QByteArray errors;
};
SecondStart startSecondInstance(const std::filesystem::path& runtimeDir, const QStringList& args) {
  QProcess second;
  // Starts from this process's environment and changes two entries: the offscreen platform needs
  // no display, and the runtime folder decides which owner the second program finds.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeDir.string()));
  second.setProcessEnvironment(environment);
  second.start(FOLIVANT_EXE, args);
  // qWaitFor() keeps handling events while it polls. QProcess::waitForFinished() would block this
  // thread, and the owner living here could not answer.
  const bool ended = QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // function has one to return.
  EXPECT_TRUE(ended);
  if (!ended) second.kill();
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  return {second.exitCode(), second.readAllStandardError()};
}

TEST(MainWindowTest, ASecondInstanceHandsItsFolderToTheFirstAndEndsWithExitCodeZero) {
  TempDir runtime, photos;
  InstanceGuard first(runtime.path());  // this process plays the running program
  // Neither holding the instance nor seeing another owner means that the guard cannot work on this
  // system, so the test is skipped. An owner found in a new, empty folder would be an error, which
  // the next line catches.
  if (!first.held() && !first.ownedElsewhere()) GTEST_SKIP() << "no sockets here";
  ASSERT_TRUE(first.held());
  QObject context;
  std::vector<std::string> handedOver;
  first.listen(&context, [&](const std::string& path) { handedOver.push_back(path); });

  const SecondStart second =
      startSecondInstance(runtime.path(), {QString::fromStdString(photos.path().string())});
  // Exit code 0 alone does not prove the hand-over, since a failed one ends with 0 too. The empty
  // error output and the path received by the owner do.
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_TRUE(second.errors.isEmpty()) << second.errors.toStdString();
  EXPECT_EQ(handedOver, (std::vector<std::string>{photos.path().string()}));

  // Within this process too, and with a path whose bytes are not UTF-8: they arrive unchanged.
  const InstanceGuard another(runtime.path());
  EXPECT_FALSE(another.held());
  ASSERT_TRUE(another.ownedElsewhere());
  const std::string latin1Path = (photos.path() / "caf\xE9").string();
  // handOver() waits for an answer that this thread's event loop has to give, so it runs on a
  // thread of its own.
  std::future<std::string> sent =
      std::async(std::launch::async, [&] { return another.handOver(latin1Path); });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
  // An empty string means success here.
  EXPECT_EQ(sent.get(), "");
  ASSERT_EQ(handedOver.size(), 2u);
  EXPECT_EQ(handedOver[1], latin1Path);
}

TEST(MainWindowTest, AHandedOverPathOpensItsFolderAndAMistypedOneLeavesTheOpenFolder) {
  TempDir dir;
  const std::filesystem::path folder = standardFolder(dir);
  // Naming a file opens the folder that contains it, with the same four rows as naming the folder.
  for (const std::filesystem::path& named : {folder, folder / "b.png"}) {
    SCOPED_TRACE(named);
    TestWindow test;
    test.window().takeHandOver(named.string());
    // The path may be acted on after takeHandOver() returns, so the result is polled for rather
    // than checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test.state().folderPath == folder; }, 10000));
    EXPECT_EQ(test.window().fileList()->rowCount(), 4);
    EXPECT_TRUE(test.messages.empty());
  }
  // A mistyped folder from a second start is named in a message, and the folder open in the
  // window stays with its rows.
  TestWindow test;
  test.openFolder(folder);
  const std::filesystem::path mistyped = dir / "scnas";
  test.window().takeHandOver(mistyped.string());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !test.messages.empty(); }, 10000));
  ASSERT_EQ(test.messages.size(), 1u);
  EXPECT_TRUE(test.messages[0].text.contains("scnas: No such folder."))
      << test.messages[0].text.toStdString();
  EXPECT_EQ(test.state().folderPath, folder);
  EXPECT_EQ(test.window().fileList()->rowCount(), 4);
}

TEST(MainWindowTest, ASecondInstanceThatCannotHandOverSaysSoAndEndsWithExitCodeZero) {
  TempDir runtime, photos;
  // Without a call to listen(), a second start finds the instance taken but nobody to accept its
  // path.
  const InstanceGuard first(runtime.path());  // owns the instance, but takes no hand-over
  if (!first.held()) GTEST_SKIP() << "no sockets here";
  const SecondStart second =
      startSecondInstance(runtime.path(), {QString::fromStdString(photos.path().string())});
  EXPECT_EQ(second.exitCode, 0);
  // The failure shows in the error output alone. It names the path, so the user can tell which
  // folder was not opened.
  EXPECT_TRUE(second.errors.contains("already running")) << second.errors.toStdString();
  EXPECT_TRUE(second.errors.contains(QByteArray::fromStdString(photos.path().string())));
}

TEST(MainWindowTest, TheInstanceBelongsToTheUsersRuntimeFolder) {
  // Two users have two runtime folders: an owner in one does not keep the other from starting.
  TempDir mine, theirs;
  const InstanceGuard first(mine.path());
  if (!first.held() && !first.ownedElsewhere()) GTEST_SKIP() << "no sockets here";
  const InstanceGuard other(theirs.path());
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(other.held());
  EXPECT_TRUE(std::filesystem::exists(mine / "folivant-instance"));
  {
    // The first guard is still alive here, so its folder counts as owned.
    const InstanceGuard again(mine.path());
    EXPECT_TRUE(again.ownedElsewhere());
  }
  // A runtime folder others may write into is not used: the guard falls back to the user's own
  // abstract name, which both such folders share.
  TempDir open1, open2;
  // perms::all gives everyone write access, which is what makes the guard turn the folder down.
  std::filesystem::permissions(open1.path(), std::filesystem::perms::all);
  std::filesystem::permissions(open2.path(), std::filesystem::perms::all);
  const InstanceGuard inOpen(open1.path());
  EXPECT_FALSE(std::filesystem::exists(open1 / "folivant-instance"));
  // The abstract name is not tied to a test folder, so another process of the same user may hold
  // it already. In that case the rest is skipped.
  if (inOpen.held()) {
    const InstanceGuard inOther(open2.path());
    EXPECT_TRUE(inOther.ownedElsewhere());
  }
}

}  // namespace
}  // namespace folivant::test
