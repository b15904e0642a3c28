// The PDF switch's two dialogs: the choice of the PDF's name and text language, and the modal
// "Writing PDF..." dialog behind which the text recognition and the writing run on a thread of
// their own, with a Stop button.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "ui/command_port.h"

class QComboBox;
class QLineEdit;

namespace folivant {

inline constexpr const char* kPdfOptionsCaption = "Searchable PDF";
inline constexpr const char* kPdfWritingCaption = "Writing PDF...";
inline constexpr const char* kNoTextLayerItem = "No text layer";

class PdfOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  PdfOptionsDialog(QWidget* owner, const CommandPort::PdfChoice& current,
                   const std::vector<std::string>& languages);
  CommandPort::PdfChoice choice() const;
  QLineEdit* nameField() { return name_; }
  QComboBox* languageList() { return language_; }

 private:
  QLineEdit* name_;
  QComboBox* language_;
};

// Runs writeRunPdf(request) behind the modal dialog and returns its answer once it has ended.
std::string writePdfBehindDialog(QWidget* owner, const RunPdfRequest& request);

}  // namespace folivant
