// The two modal dialogs behind which the long jobs run: "File Searching..." (folder scan and
// re-analysis) and "Transforming..." (processing, with its two-colour progress bar). Each is the
// job's port: the job thread's calls are posted to the dialog and carried out by its modal loop,
// so the job never waits for the user interface thread. Stop (or Escape) asks the job to stop;
// while it ends the file in work at its next stage the button reads "Canceling..." and is disabled.
// The dialog closes itself when the job has ended.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>

#include "jobs/scan_job.h"
#include "jobs/transform_job.h"
#include "ui/folder_model.h"
#include "ui/scan_view.h"

namespace folivant {

class TwoColourProgressBar;

// A one-line label that shortens a long path in the middle instead of cutting it off.
class PathLabel : public QLabel {
  Q_OBJECT
 public:
  explicit PathLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return fullText_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();
  QString fullText_;
};

inline constexpr const char* kScanCaption = "File Searching...";
inline constexpr const char* kTransformCaption = "Transforming...";
inline constexpr const char* kStopText = "&Stop";
inline constexpr const char* kCancelingText = "Canceling...";

// What both dialogs share: 432 x 78 dialog units, two path lines, the Stop button, no close box.
class JobDialog : public QDialog {
  Q_OBJECT
 public:
  JobDialog(QWidget* owner, const char* caption);

  PathLabel* firstLine() { return firstLine_; }
  PathLabel* secondLine() { return secondLine_; }
  QPushButton* stopButton() { return stopButton_; }

  // Stop, Escape and the window manager's close all come here.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The job thread's side: runs `action` on the user interface thread, in posting order.
  void post(std::function<void()> action);
  // Called once the job has ended (on the job thread, or on this thread with the end posted).
  void markEnded();
  virtual void requestStop() = 0;

 private:
  PathLabel* firstLine_;
  PathLabel* secondLine_;
  QPushButton* stopButton_;
  std::atomic<bool> ended_{false};
};

// The scan's dialog. Its view side runs on the user interface thread: the job's reports are
// posted to it, and the rows go into the folder model, which the file list shows.
class ScanDialog : public JobDialog, public ScanView {
  Q_OBJECT
 public:
  ScanDialog(QWidget* owner, FolderModel& folder);
  // Runs the job behind the modal dialog; returns when it has ended and every row is stored.
  void run(ScanJob& job);

  void setCaption(const std::string& caption) override;
  void setFileText(const std::string& text) override;
  void setStepText(const std::string& text) override;
  void finished() override;

 protected:
  void requestStop() override;

 private:
  FolderModel& folder_;
  ScanJob* job_ = nullptr;
};

class TransformDialog : public JobDialog, public TransformPort {
  Q_OBJECT
 public:
  explicit TransformDialog(QWidget* owner);
  // Runs the job behind the modal dialog; returns when the scheduler has ended.
  void run(TransformJob& job);
  TwoColourProgressBar* progressBar() { return bar_; }

  void threadCount(int32_t count) override;
  void startedPath(const std::filesystem::path& path) override;
  void finished(int32_t total) override;

 Q_SIGNALS:
  // Emitted once the dialog is on the screen with its job running.
  void runStarted();

 protected:
  void requestStop() override;

 private:
  TwoColourProgressBar* bar_;
  QTimer tick_;
  TransformJob* job_ = nullptr;
  TransformRun* run_ = nullptr;
};

}  // namespace folivant
