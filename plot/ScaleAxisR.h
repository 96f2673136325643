// SPDX-License-Identifier: GPL-3.0-or-later
// The axis scale dialog: one axis's range, label step, automatic, logarithmic and reversed
// display.
#pragma once

#include <string>

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TChartAxis;

namespace ScaleAxisR {

// A number in the form "#.00": two decimals, halves away from zero, no leading "0" before
// the point, always a point.
std::string FormatScaleValue(double value);

// Shows the dialog for `axis` and applies an accepted entry to it. Returns true whenever it
// showed the dialog. An error that the axis raises while the entry is applied passes out.
bool EditAxisScale(QWidget* owner, TChartAxis& axis);

}  // namespace ScaleAxisR

class TScaleAxisFormR : public QDialog {
    Q_OBJECT
public:
    // What the dialog ends with: an accepted entry or a cancel.
    enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

    explicit TScaleAxisFormR(QWidget* owner);

    QLineEdit* MinEdit() const { return edtMin; }
    QLineEdit* MaxEdit() const { return edtMax; }
    QLineEdit* IncrementEdit() const { return edtIncrement; }
    QCheckBox* AutoBox() const { return cbxAuto; }
    QCheckBox* LogBox() const { return cbxLog; }
    QCheckBox* InverseBox() const { return cbxInverse; }
    QPushButton* CancelButton() const { return btnCancel; }
    QPushButton* OKButton() const { return btnOK; }

private slots:
    // The three boxes take input exactly when "Автоподбор" is not ticked.
    void cbxAutoClick();
    // Accepts a valid entry; beeps and keeps the dialog open for an invalid one.
    void btnOKClick();

private:
    // The unit's dialog function fills the dialog and applies what it ends with.
    friend bool ScaleAxisR::EditAxisScale(QWidget* owner, TChartAxis& axis);

    // The values as read from their boxes by the OK check.
    double FMin = 0;
    double FMax = 0;
    double FIncrement = 0;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* edtMin;
    QLineEdit* edtMax;
    QLineEdit* edtIncrement;
    QCheckBox* cbxAuto;
    QCheckBox* cbxLog;
    QCheckBox* cbxInverse;
    QPushButton* btnCancel;
    QPushButton* btnOK;
};
