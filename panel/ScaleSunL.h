// The fit tolerance dialog: the elevation and azimuth tolerances that the fitted and the
// following scale modes use.
#pragma once

#include <cstdint>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TScaleSunFormL : public QDialog {
    Q_OBJECT
public:
    explicit TScaleSunFormL(QWidget* owner);

    QLabel* lblEl;
    QLineEdit* edtEl;
    QLabel* lblAz;
    QLineEdit* edtAz;
    QPushButton* btnOK;
    QPushButton* btnCancel;

public slots:
    // Accepts the entries when both are valid; otherwise says so and keeps the dialog open.
    void btnOKClick();
};

namespace ScaleSunL {

inline constexpr int32_t kMinElTolerance = 1, kMaxElTolerance = 45;
inline constexpr double kMinAzTolerance = 2.5;
inline constexpr int32_t kMaxAzTolerance = 90;

// Shows the dialog with the two tolerances; true when the user accepted new values (both
// given back), false when cancelled (both left as they were).
bool EditFitTolerances(QWidget* owner, int32_t& elTolerance, int32_t& azTolerance);

}  // namespace ScaleSunL
