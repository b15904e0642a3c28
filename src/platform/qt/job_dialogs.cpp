/*
 * Runs a scan or a transform behind a modal dialog. Each run method sets up the job's run object,
 * stays in exec while the loop carries out posted reports, and joins the run once the dialog has
 * closed. Stop requests take the other direction, through reject to the subclass's requestStop.
 * The flag ended_ links the two: until it is set, reject only asks the job to stop and leaves the
 * dialog open.
 */
#include "platform/qt/job_dialogs.h"

#include <QCloseEvent>
#include <QFile>
#include <QMetaObject>

#include "platform/qt/dialog_units.h"
#include "platform/qt/progress_bar.h"

namespace folivant {
namespace {

QString pathText(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace

PathLabel::PathLabel(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextFormat(Qt::PlainText);
}

void PathLabel::setFullText(const QString& text) {
  fullText_ = text;
  elide();
}

void PathLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

// Cuts from fullText_, not from the text on show, so that a widened label gets its missing middle
// back.
void PathLabel::elide() { setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, width())); }

JobDialog::JobDialog(QWidget* owner, const char* caption)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(caption);
  setModal(true);
  const DialogUnits units = dialogUnitsFor(font());
  setFixedSize(units.rect(0, 0, 432, 78).size());
  firstLine_ = new PathLabel(this);
  firstLine_->setGeometry(units.rect(9, 6, 414, 9));
  secondLine_ = new PathLabel(this);
  secondLine_->setGeometry(units.rect(9, 18, 414, 9));
  stopButton_ = new QPushButton(kStopText, this);
  stopButton_->setGeometry(units.rect(186, 54, 60, 15));
  stopButton_->setDefault(true);
  connect(stopButton_, &QPushButton::clicked, this, &JobDialog::reject);
}

void JobDialog::reject() {
  requestStop();
  // Once the job is marked as ended there is nothing left to wait for, and the dialog may close
  // directly.
  if (ended_.load()) {
    QDialog::reject();
    return;
  }
  // The job finishes what it has in hand and then closes the dialog itself.
  stopButton_->setText(kCancelingText);
  stopButton_->setEnabled(false);
}

void JobDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  centreOverOwner(this);
}

void JobDialog::closeEvent(QCloseEvent* event) {
  // Only the job's end closes the dialog; a close request counts as Stop.
  event->ignore();
  reject();
}

void JobDialog::post(std::function<void()> action) {
  // Queued even when called on the dialog's own thread, so the action runs in a later turn of the
  // loop and the caller is not held up.
  QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void JobDialog::markEnded() { ended_.store(true); }

ScanDialog::ScanDialog(QWidget* owner, FolderModel& folder)
    : JobDialog(owner, kScanCaption), folder_(folder) {}

void ScanDialog::run(ScanJob& job) {
  job_ = &job;
  // The port is declared before the run that uses it, and so outlives it. Reports posted before
  // exec starts wait in the queue.
  ScanViewPort port(
      *this, folder_, [this](std::function<void()> action) { post(std::move(action)); }, job.stop);
  ScanRun scan(job, port);
  exec();
  scan.join();
  job_ = nullptr;
}

void ScanDialog::setCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void ScanDialog::setFileText(const std::string& text) {
  firstLine()->setFullText(QFile::decodeName(QByteArray::fromStdString(text)));
}

void ScanDialog::setStepText(const std::string& text) {
  secondLine()->setFullText(QString::fromStdString(text));
}

void ScanDialog::finished() {
  markEnded();
  // Closes directly, since this already runs on the user interface thread;
  // TransformDialog::finished has to post its closing.
  accept();
}

void ScanDialog::requestStop() {
  if (job_ != nullptr) job_->stop.request_stop();
}

TransformDialog::TransformDialog(QWidget* owner) : JobDialog(owner, kTransformCaption) {
  const DialogUnits units = dialogUnitsFor(font());
  bar_ = new TwoColourProgressBar(this);
  bar_->setGeometry(units.rect(9, 33, 414, 12));
  tick_.setInterval(1000);
  // The bar is not driven by reports: once a second it reads the job's counter, however many files
  // were finished in between.
  connect(&tick_, &QTimer::timeout, this, [this] {
    if (job_ != nullptr) bar_->setPosition(job_->doneCount.load());
  });
}

void TransformDialog::run(TransformJob& job) {
  job_ = &job;
  bar_->setRange(0, static_cast<int>(job.paths.size()));
  bar_->setPosition(0);
  tick_.start();
  TransformRun run(job, *this);
  run_ = &run;
  // Waits for the event loop, which first turns inside exec, so the signal comes after run_ is
  // set.
  QTimer::singleShot(0, this, &TransformDialog::runStarted);
  exec();
  // The run object lives on this stack frame, so it is joined before run_ is cleared and the frame
  // is left.
  run.join();
  run_ = nullptr;
  tick_.stop();
  job_ = nullptr;
}

void TransformDialog::threadCount(int32_t count) {
  post([this, count] { firstLine()->setFullText(QString::asprintf("multi thread : %d", count)); });
}

void TransformDialog::startedPath(const std::filesystem::path& path) {
  // The text is made before posting and moves with the action, so nothing refers to the caller's
  // path later.
  post([this, line = pathText(path)] { secondLine()->setFullText(line); });
}

void TransformDialog::finished(int32_t total) {
  markEnded();
  post([this, total] {
    // Full also after a stop: the run is over.
    bar_->setPosition(total);
    // Stopped here so that a late tick can't set the bar back to a lower count after it was
    // filled.
    tick_.stop();
    accept();
  });
}

void TransformDialog::requestStop() {
  // Outside run the pointer is null and a stop request does nothing.
  if (run_ != nullptr) run_->requestStop();
}

}  // namespace folivant
