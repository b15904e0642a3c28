// The toolbar's commands: what each button and list does to the window state and the settings,
// which checks it makes, which message it shows and which job it starts. The main window passes
// every button click and list choice here; the widgets are reached only through the CommandPort.
// Every function runs on the user interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "jobs/transform_job.h"
#include "ui/command_port.h"
#include "ui/main_window_state.h"

namespace folivant {

inline constexpr const char* kErrorTitle = "Error";
inline constexpr const char* kOpenErrorTitle = "Open Error";
inline constexpr const char* kNoListviewItemText = "No listview item.";
inline constexpr const char* kNoSelectItemText = "No select item.";
inline constexpr const char* kNoFolderSelectedText = "No folder is selected.";
inline constexpr const char* kNoSuchFileText = "There's no such file.";
inline constexpr const char* kBrowseFolderTitle = "Please select folder.";
inline constexpr const char* kProcessingErrorTitle = "Processing Error";
inline constexpr const char* kOutputFolderName = "documents";
// The "About" dialog's second line, beside the program's icon.
inline constexpr const char* kAboutText = "Turns photographs of documents into page images.";

// A button click (code 0) for any command id; ids without a handler, and the two list ids, do
// nothing.
void runCommand(MainWindowState& state, CommandPort& port, int32_t commandId);

// A choice in the paper-size (320) or resolution (321) list: the item's position becomes
// `pageSizeIndex` or `dpiIndex`, then the file list gets the focus. A position outside the list
// stores nothing. Nothing is reloaded or searched.
void chooseListItem(MainWindowState& state, CommandPort& port, int32_t listId, int32_t index);
// A list closed without a choice: only the focus moves to the file list.
void closeListWithoutChoice(CommandPort& port);

// 300: browse for a folder, empty the list and the table, scan the folder. Cancelling changes
// nothing. The pane forgets its image, row and path, since the rows now belong to another folder.
void openFolder(MainWindowState& state, CommandPort& port);
// What 300 does once a folder is chosen; also the way in for a folder named on the command line
// or dropped on the window. A folder that cannot be listed leaves an empty list, no open folder
// and an "Open Error" message that names it and says why.
void scanFolder(MainWindowState& state, CommandPort& port, const std::filesystem::path& folder);
// The message for a folder that could not be listed: the folder and the reason in plain words.
std::string openFolderErrorText(const std::filesystem::path& folder, const std::error_code& error);
// The folder a path named on the command line stands for: the path itself when it is a folder,
// the folder holding it when it names a file, and the path itself when it names nothing, so that
// a mistyped folder is reported rather than replaced by its parent. Made absolute, bytes kept.
std::filesystem::path folderForNamedPath(const std::filesystem::path& named);
// 301: select every row, or none when all are selected; nothing with an empty list.
void selectAllOrNone(MainWindowState& state, CommandPort& port);
// 310 to 313: 310 turns the remembered row back to 0; 311, 312 and 313 add 90, 180 and 270
// degrees. Nothing without an entry for that row. When the pane shows the row and the rotation
// changed, the next preview load searches the outline again on the turned picture.
void rotatePreviewedRow(MainWindowState& state, CommandPort& port, int32_t commandId);
// 322, 323, 324: orientation and page split, keeping landscape => no split; a change of the split
// searches every outline again.
void choosePortrait(MainWindowState& state, CommandPort& port);
void chooseLandscape(MainWindowState& state, CommandPort& port);
void togglePageSplit(MainWindowState& state, CommandPort& port);
// The outline search over every row after the split changed, behind the "Rectangle Searching..."
// dialog; nothing with an empty list.
void reanalyseOutlines(MainWindowState& state, CommandPort& port);
// 325: toggles gray and reloads a shown preview in the new colours (the points stay).
void toggleGrayScale(MainWindowState& state, CommandPort& port);
// 326: toggles the enhancement of gray pages; used by the next run only.
void toggleDocumentation(MainWindowState& state, CommandPort& port);
// 350: the edge finder on or off (the threshold search); every outline is searched again with the
// chosen search. A module that cannot be loaded is reported and the switch stays off.
void toggleEdgeFinder(MainWindowState& state, CommandPort& port);
// 351: the perspective mapping on or off, for the next run and the page view.
void togglePerspective(MainWindowState& state, CommandPort& port);
// 352: the camera's EXIF turn on or off: added to (or taken from) every row's rotation, whose
// outlines are then searched again, and the shown photograph reloaded when it turned.
void toggleCameraOrientation(MainWindowState& state, CommandPort& port);
// 353: on asks for the PDF's name and language (cancelling leaves it off); off just turns it off.
void toggleMakePdf(MainWindowState& state, CommandPort& port);
// 354: the page view on or off.
void togglePageView(MainWindowState& state, CommandPort& port);
// 355 and 356: flattening curled pages along their text lines, and evening out the light, on or
// off, for the next run and the page view.
void toggleFlattening(MainWindowState& state, CommandPort& port, int32_t commandId);
// After a run with the PDF switch on: one PDF of the pages written, in list order, in `documents`
// under the chosen name; an existing file only when the user agrees; failures reported.
void writePdfOfRun(MainWindowState& state, CommandPort& port, const TransformJob& job);
// 330: transform the selected rows into the `documents` folder beside them, then report the
// files that could not be read and the pages that could not be written.
void startProcessing(MainWindowState& state, CommandPort& port);
// 331: show `documents` in the file manager.
void openDocumentsFolder(MainWindowState& state, CommandPort& port);

// Frees the pane's image (under the pane's lock) and asks for a repaint. With `forgetRow` the pane
// also forgets its row and path, so that the same file can be shown again and no rotation reaches
// a row that is not shown. The caller has waited for the preview load.
void releasePreviewImage(MainWindowState& state, CommandPort& port, bool forgetRow);

// One message about a finished run naming every file that could not be read and every page that
// could not be written, with the reason; nothing when all went well (files the run never reached
// after a stop are not failures). At most `maxLines` problems are listed, then how many more there
// are, so that the message box stays on the screen.
std::optional<std::string> processingProblemsText(const TransformJob& job, int32_t maxLines = 12);

}  // namespace folivant
