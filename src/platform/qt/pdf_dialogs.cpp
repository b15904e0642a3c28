/*
 * Asks for the PDF's name and text language, and runs writeRunPdf on a worker thread behind a
 * modal dialog. The calling thread stays in writePdfBehindDialog until the worker is done, while
 * the dialog's event loop keeps the program responsive. Stop and Escape only request a stop
 * through the shared stop source; the worker alone closes the dialog, by a queued call.
 */
#include "platform/qt/pdf_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <stop_token>
#include <thread>

namespace folivant {

PdfOptionsDialog::PdfOptionsDialog(QWidget* owner, const CommandPort::PdfChoice& current,
                                   const std::vector<std::string>& languages)
    : QDialog(owner) {
  setWindowTitle(kPdfOptionsCaption);
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(
      "After processing, the pages written go into one PDF in the documents folder, in the "
      "order of the list.",
      this);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(QString::fromStdString(current.name), this);
  form->addRow("File &name:", name_);
  language_ = new QComboBox(this);
  // The empty item data stands for no language. choice() returns the data, not the label shown.
  language_->addItem(kNoTextLayerItem, QString());
  for (const std::string& language : languages) {
    language_->addItem(QString::fromStdString(language), QString::fromStdString(language));
  }
  const int chosen = language_->findData(QString::fromStdString(current.language));
  // A language that is not on offer gives -1 and falls back to the first item, no text layer.
  language_->setCurrentIndex(chosen >= 0 ? chosen : 0);
  language_->setToolTip("The language of the text recognised for searching and copying");
  form->addRow("&Text language:", language_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(380);
}

CommandPort::PdfChoice PdfOptionsDialog::choice() const {
  return {name_->text().toStdString(), language_->currentData().toString().toStdString()};
}

std::string writePdfBehindDialog(QWidget* owner, const RunPdfRequest& request) {
  QDialog dialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  dialog.setWindowTitle(kPdfWritingCaption);
  auto* layout = new QVBoxLayout(&dialog);
  const QString what = request.language.empty()
                           ? QString("Writing %1 pages into %2")
                           : QString("Recognising the text of %1 pages and writing %2");
  // The file name goes in last, so a percent sign in it is not taken for a marker.
  auto* label = new QLabel(what.arg(request.pages.size()).arg(
                               QString::fromStdString(request.target.filename().string())),
                           &dialog);
  layout->addWidget(label);
  auto* bar = new QProgressBar(&dialog);
  // An empty range makes the bar a busy indicator, as no progress is reported here.
  bar->setRange(0, 0);
  layout->addWidget(bar);
  auto* stop = new QPushButton("&Stop", &dialog);
  layout->addWidget(stop, 0, Qt::AlignRight);
  dialog.setMinimumWidth(420);

  // Declared before the worker, which uses both by reference.
  std::stop_source source;
  std::string answer;
  QObject::connect(stop, &QPushButton::clicked, &dialog, [&] {
    source.request_stop();
    stop->setEnabled(false);
    stop->setText("Canceling...");
  });
  QObject::connect(&dialog, &QDialog::rejected, &dialog, [&] { source.request_stop(); });
  std::jthread worker([&] {
    answer = writeRunPdf(request, source.get_token());
    // Widgets belong to this thread, so the close is queued. Should the work end before exec()
    // starts, the call waits in the queue for it.
    QMetaObject::invokeMethod(&dialog, [&dialog] { dialog.done(QDialog::Accepted); },
                              Qt::QueuedConnection);
  });
  // Escape only asks for a stop (above): the dialog stays until the work has ended, which the
  // worker posts as the one way to accept it.
  while (dialog.exec() != QDialog::Accepted) {
  }
  // The answer may be read only after the worker has ended; the jthread's own join would come
  // after the return value is made.
  worker.join();
  return answer;
}

}  // namespace folivant
