// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/ScaleAxisR.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "chart/ChartAxis.h"
#include "text/TextUtil.h"
#include "ui/ConnectHandler.h"
#include "ui/FormLook.h"
#include "ui/MessageBox.h"
#include "ui/WindowFrame.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& caption, const QRect& place)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(place);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QRect& place)
{
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(place);
    return edit;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& caption, const QRect& place)
{
    auto* box = new QCheckBox(caption, parent);
    box->setGeometry(place);
    return box;
}

bool ReadNumber(const QLineEdit* edit, double& value)
{
    return TextUtil::TryParseFloat(edit->text().toStdString(), value);
}

}  // namespace

// The dialog is a top-level window that no other window owns, with a taskbar entry of its
// own; whoever creates it owns its memory.
TScaleAxisFormR::TScaleAxisFormR(QWidget* /*owner*/) : QDialog(nullptr)
{
    // Fixed dialog border: no resizing, no minimise or maximise button.
    WindowFrame::MakeDialogFrame(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(296, 170);
    move(257, 116);
    Dialogs::SetFormLook(this, 11);

    Label1 = MakeLabel(this, QStringLiteral("Mi&n"), {53, 4, 17, 13});
    Label2 = MakeLabel(this, QStringLiteral("Ma&x"), {50, 36, 20, 13});
    Label3 = MakeLabel(this, QStringLiteral("Шаг"), {23, 68, 20, 13});
    for (QLabel* label : {Label1, Label2, Label3})
        label->adjustSize();
    edtMin = MakeEdit(this, {77, 0, 172, 21});
    edtMax = MakeEdit(this, {77, 32, 172, 21});
    edtIncrement = MakeEdit(this, {77, 64, 172, 21});
    edtIncrement->setEnabled(false);
    Label1->setBuddy(edtMin);
    Label2->setBuddy(edtMax);
    cbxAuto = MakeCheckBox(this, QStringLiteral("Автоподбор"), {6, 104, 90, 17});
    cbxLog = MakeCheckBox(this, QStringLiteral("Логарифмическая"), {90, 104, 114, 17});
    cbxInverse = MakeCheckBox(this, QStringLiteral("Обратная"), {215, 104, 73, 17});
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setGeometry(163, 132, 75, 25);
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setGeometry(59, 132, 75, 25);
    btnOK->setDefault(true);

    QWidget* order[] = {edtMin, edtMax,     edtIncrement, cbxAuto,
                        cbxLog, cbxInverse, btnCancel,    btnOK};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // The dialog opens with the focus in the minimum box, its text selected, so that typing
    // replaces it (a box that takes the focus from the keyboard selects its text too).
    edtMin->setFocus();

    using Dialogs::ConnectHandler;
    for (QCheckBox* box : {cbxAuto, cbxLog, cbxInverse})
        ConnectHandler(box, &QCheckBox::clicked, this, &TScaleAxisFormR::cbxAutoClick);
    ConnectHandler(btnOK, &QPushButton::clicked, this, &TScaleAxisFormR::btnOKClick);
    // Esc and the title bar's close button end the dialog as "Отмена" does.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TScaleAxisFormR::cbxAutoClick()
{
    const bool editable = !cbxAuto->isChecked();
    for (QLineEdit* edit : {edtMin, edtMax, edtIncrement})
        edit->setEnabled(editable);
}

void TScaleAxisFormR::btnOKClick()
{
    TModalResult result = mrOk;
    if (!cbxAuto->isChecked()) {
        FMin = 0;
        FMax = 0;
        if (!ReadNumber(edtMin, FMin) || !ReadNumber(edtMax, FMax) || !(FMin < FMax))
            result = mrNone;
        // The increment is read whatever became of the range.
        if (!ReadNumber(edtIncrement, FIncrement) || FIncrement < 0)
            result = mrNone;
    }
    if (result != mrOk) {
        // The dialog stays open with its texts as typed.
        Dialogs::Beep();
        return;
    }
    done(mrOk);
}

namespace ScaleAxisR {

std::string FormatScaleValue(double value)
{
    std::string text = TextUtil::FloatToFixed(value, 0, 2);
    // A value that rounds to zero is shown without its sign.
    if (text == "-0.00")
        text = "0.00";
    const size_t digits = text[0] == '-' ? 1 : 0;
    if (text.compare(digits, 2, "0.") == 0)
        text.erase(digits, 1);
    return text;
}

bool EditAxisScale(QWidget* owner, TChartAxis& axis)
{
    TScaleAxisFormR dialog(owner);
    dialog.cbxAuto->setChecked(axis.Automatic());
    dialog.cbxLog->setChecked(axis.Logarithmic());
    dialog.cbxInverse->setChecked(axis.Inverted());
    dialog.cbxAutoClick();
    dialog.edtMin->setText(QString::fromStdString(FormatScaleValue(axis.Minimum())));
    dialog.edtMax->setText(QString::fromStdString(FormatScaleValue(axis.Maximum())));
    dialog.edtIncrement->setText(QString::fromStdString(FormatScaleValue(axis.Increment())));
    dialog.setWindowTitle(QStringLiteral("Шкала:") + QString::fromStdString(axis.Title.Caption));

    if (dialog.exec() == TScaleAxisFormR::mrOk) {
        if (dialog.cbxAuto->isChecked())
            axis.SetAutomatic(true);
        else
            axis.SetMinMax(dialog.FMin, dialog.FMax);
        axis.SetLogarithmic(dialog.cbxLog->isChecked());
        axis.SetInverted(dialog.cbxInverse->isChecked());
        axis.SetIncrement(dialog.FIncrement);
    }
    return true;
}

}  // namespace ScaleAxisR
