// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/ScaleSunL.h"

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "text/TextUtil.h"
#include "ui/ConnectHandler.h"
#include "ui/FormLook.h"
#include "ui/MessageBox.h"
#include "ui/WindowFrame.h"

namespace {

bool ReadTolerance(const QLineEdit* edit, int32_t& value)
{
    return TextUtil::TryStrToInt(edit->text().toStdString(), value);
}

}  // namespace

TScaleSunFormL::TScaleSunFormL(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Подгонка масштаба"));
    Dialogs::SetFormLook(this, 11);
    // Close only: no minimise (it is modal) and no maximise, so a size of its own. Outer size
    // 241 by 114, frame included, and wide enough for its whole caption; centred on the screen.
    WindowFrame::MakeDialogFrame(this);
    const QSize outer(std::max(241, WindowFrame::CaptionWidth(*this)), 114);
    setFixedSize(outer);
    WindowFrame::PlaceFramed(this, {outer, std::nullopt});
    setSizeGripEnabled(false);

    lblEl = new QLabel(QStringLiteral("&El, °"), this);
    lblEl->move(8, 16);
    edtEl = new QLineEdit(this);
    edtEl->setGeometry(53, 12, 68, 21);
    lblEl->setBuddy(edtEl);

    lblAz = new QLabel(QStringLiteral("&Az, °"), this);
    lblAz->move(8, 48);
    edtAz = new QLineEdit(this);
    edtAz->setGeometry(53, 44, 68, 21);
    lblAz->setBuddy(edtAz);

    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setGeometry(143, 9, 75, 25);
    // The default button; Enter presses whichever button has the focus, as in every dialog.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setGeometry(145, 42, 75, 25);

    setTabOrder(edtEl, edtAz);
    setTabOrder(edtAz, btnOK);
    setTabOrder(btnOK, btnCancel);
    edtEl->setFocus();

    // Esc and the title bar's close button reject the dialog, as "Отмена" does.
    Dialogs::ConnectHandler(btnOK, &QPushButton::clicked, this, &TScaleSunFormL::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TScaleSunFormL::btnOKClick()
{
    const QString invalid = QStringLiteral("Недопустимое значение");
    int32_t value = 0;
    if (!ReadTolerance(edtEl, value) || value < ScaleSunL::kMinElTolerance ||
        value > ScaleSunL::kMaxElTolerance) {
        edtEl->setFocus();
        Dialogs::ShowMessage(invalid);
        return;
    }
    if (!ReadTolerance(edtAz, value) || value < ScaleSunL::kMinAzTolerance ||
        value > ScaleSunL::kMaxAzTolerance) {
        edtAz->setFocus();
        Dialogs::ShowMessage(invalid);
        return;
    }
    accept();
}

namespace ScaleSunL {

bool EditFitTolerances(QWidget* owner, int32_t& elTolerance, int32_t& azTolerance)
{
    TScaleSunFormL dialog(owner);
    dialog.edtEl->setText(QString::number(elTolerance));
    dialog.edtAz->setText(QString::number(azTolerance));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ReadTolerance(dialog.edtEl, elTolerance);
    ReadTolerance(dialog.edtAz, azTolerance);
    return true;
}

}  // namespace ScaleSunL
