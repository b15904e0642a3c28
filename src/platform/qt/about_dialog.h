// The "About" dialog: the program's icon, one line on what it does, and OK.
#pragma once

#include <QDialog>

namespace folivant {

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* owner);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace folivant
