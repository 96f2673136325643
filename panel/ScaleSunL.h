// SPDX-License-Identifier: GPL-3.0-or-later
// The fit tolerance dialog: the elevation and azimuth tolerances that the fitted and the
// following scale modes use.
#pragma once

#include <cstdint>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ScaleSunL {

inline constexpr int32_t kMinElTolerance = 1, kMaxElTolerance = 45;
inline constexpr double kMinAzTolerance = 2.5;
inline constexpr int32_t kMaxAzTolerance = 90;

// Shows the dialog with the two tolerances; true when the user accepted new values (both
// given back), false when cancelled (both left as they were).
bool EditFitTolerances(QWidget* owner, int32_t& elTolerance, int32_t& azTolerance);

}  // namespace ScaleSunL

class TScaleSunFormL : public QDialog {
    Q_OBJECT
public:
    explicit TScaleSunFormL(QWidget* owner);

    QLabel* ElLabel() const { return lblEl; }
    QLabel* AzLabel() const { return lblAz; }
    QLineEdit* ElEdit() const { return edtEl; }
    QLineEdit* AzEdit() const { return edtAz; }
    QPushButton* OKButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }

private slots:
    // Accepts the entries when both are valid; otherwise says so and keeps the dialog open.
    void btnOKClick();

private:
    // The unit's dialog function fills the dialog and reads what it was accepted with.
    friend bool ScaleSunL::EditFitTolerances(QWidget* owner, int32_t& elTolerance,
                                             int32_t& azTolerance);

    QLabel* lblEl;
    QLineEdit* edtEl;
    QLabel* lblAz;
    QLineEdit* edtAz;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
