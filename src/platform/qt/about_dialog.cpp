/*
 * Builds a fixed-size dialog from an icon, a text and an OK button, laid out in units derived from
 * its font, and centres it when shown.
 */
#include "platform/qt/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "platform/qt/dialog_units.h"
#include "platform/qt/toolbar_icons.h"
#include "ui/commands.h"

namespace folivant {

AboutDialog::AboutDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
  setWindowTitle("About");
  const DialogUnits units = dialogUnitsFor(font());
  setFixedSize(units.rect(0, 0, 210, 84).size());

  // The dialog, as parent, deletes its labels and button, so these plain pointers need no cleanup.
  auto* icon = new QLabel(this);
  const QRect iconRect = units.rect(14, 14, 21, 21);
  icon->setGeometry(iconRect);
  icon->setPixmap(applicationIcon().pixmap(iconRect.size()));

  auto* text = new QLabel(kAboutText, this);
  text->setGeometry(units.rect(42, 39, 153, 15));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(units.rect(147, 57, 51, 15));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Done at each show, not in the constructor, so a reopened dialog follows a moved owner.
  centreOverOwner(this);
}

}  // namespace folivant
