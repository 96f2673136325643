// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel: the program's main window with its menu, the file-name label, the live
// display and the commands behind the menu.
#pragma once

#include <cstdint>

#include <QLabel>
#include <QMainWindow>

#include "ui/OpenDialog.h"

class QAction;
class QActionGroup;
class QGroupBox;
class QMenu;
class QTimer;
class THSunPlotFormL;

// A label of the control panel; one that is sized to its text follows each new caption.
class TPanelLabel : public QLabel {
public:
    using QLabel::QLabel;
    bool AutoSize = false;
};

class TfrmVarnL : public QMainWindow {
    Q_OBJECT
public:
    // The panel shows its tracks in `plotWindow`, which outlives it.
    explicit TfrmVarnL(THSunPlotFormL& plotWindow, QWidget* parent = nullptr);

    // Reads the station settings into the ephemeris's station and FZone.
    bool LoadStation();
    // Empties the labels and the antenna track, and the Sun track when it is a file's.
    void ClearData();
    // Re-centres an axis that the newest live point (degrees) is leaving.
    void TrackScale(double elevation, double azimuth);
    // Loads a coordinate file exactly as if it had been chosen in the open dialog of
    // "Загрузить" (the program started with a file); the dialog's next start is on it.
    void LoadFile(const QString& path);
    // The one-second tick of live mode.
    void tmr1000Timer();

    // The components.
    QLabel* FileNameLabel() const { return lblLogInName; }
    QGroupBox* TimeBox() const { return gbxTime; }
    QLabel* TimeLabel() const { return lblRLSt; }
    QGroupBox* DataBox() const { return gbxData; }
    QLabel* AntennaLabel() const { return lblAVK; }
    QLabel* SunLabel() const { return lblSun; }
    QTimer* LiveTimer() const { return tmr1000; }

    // The menu.
    QMenu* DataMenu() const { return mniData; }
    QAction* StartStopItem() const { return mniStartStop; }
    QAction* RecordItem() const { return mniRecord; }
    QAction* LoadItem() const { return mniLoad; }
    QAction* CoordsInfoItem() const { return mniCoordsInfo; }
    QAction* DataSeparator() const { return N1; }
    QAction* ExitItem() const { return mniExit; }
    QAction* EditItem() const { return mniEdit; }
    QMenu* SettingsMenu() const { return mniSettings; }
    QAction* FileItem() const { return mniFile; }
    QAction* PlotItem() const { return mniPlot; }
    QMenu* ScalingMenu() const { return N2; }
    QAction* ScaleDefaultItem() const { return mniScaleDefault; }
    QAction* ScaleAutoItem() const { return mniScaleAuto; }
    QAction* ScaleSunItem() const { return mniScaleSun; }
    QAction* ScaleTrackingItem() const { return mniScaleTracking; }
    QAction* ScalingSeparator() const { return N3; }
    QAction* ScalesItem() const { return mniScales; }
    QAction* InfoItem() const { return mniInfo; }

    // The fields.
    int32_t Zone() const { return FZone; }
    int32_t ElTolerance() const { return FElTolerance; }
    int32_t AzTolerance() const { return FAzTolerance; }
    const QString& FileName() const { return FFileName; }
    bool FileData() const { return FFileData; }
    // For tests that start from a given state.
    void SetFitTolerances(int32_t elTolerance, int32_t azTolerance);
    void SetFileData(bool fileData) { FFileData = fileData; }

signals:
    // The panel was closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void mniExitClick();
    void mniPlotClick();
    void mniLoadClick();
    void mniCoordsInfoClick();
    void mniScaleDefaultClick();
    void mniScaleAutoClick();
    void mniScaleSunClick();
    void mniScaleTrackingClick();
    void mniScalesClick();
    void mniInfoClick();

private:
    // Components.
    TPanelLabel* lblLogInName;
    QGroupBox* gbxTime;
    TPanelLabel* lblRLSt;
    QGroupBox* gbxData;
    TPanelLabel* lblAVK;
    TPanelLabel* lblSun;
    QTimer* tmr1000;
    Dialogs::TOpenDialog odgLogIn;

    // The menu: drop-downs are QMenu, items QAction.
    QMenu* mniData;
    QAction* mniStartStop;
    QAction* mniRecord;
    QAction* mniLoad;
    QAction* mniCoordsInfo;
    QAction* N1;
    QAction* mniExit;
    QAction* mniEdit;
    QMenu* mniSettings;
    QAction* mniFile;
    QAction* mniPlot;
    QMenu* N2;
    QAction* mniScaleDefault;
    QAction* mniScaleAuto;
    QAction* mniScaleSun;
    QAction* mniScaleTracking;
    QAction* N3;
    QAction* mniScales;
    QAction* mniInfo;

    // Fields.
    int32_t FZone = 0;         // local clock time minus universal time, hours
    int32_t FElTolerance = 0;  // fit tolerances, degrees
    int32_t FAzTolerance = 0;
    QString FFileName;       // the coordinate file last chosen
    bool FFileData = false;  // the plot holds the tracks of a loaded file
    // The computer's time zone was found to differ from the station's once in this run.
    bool FZoneMismatchShown = false;

    // The creation event.
    void FormCreate();
    void createComponents();
    void createActions();
    void createMenus();
    void connectHandlers();
    // Says once a run that the computer's clock does not keep the station's zone.
    void CheckComputerZone();
    // Checks one scaling item; the others of the radio group lose their mark.
    void CheckScaleItem(QAction* item);
    // The load after the open dialog has returned a path.
    void LoadChosenFile(const QString& chosenPath);

    THSunPlotFormL& FPlotWindow;
    QActionGroup* FScaleGroup;
    QAction* FCheckedScaleItem = nullptr;
};

// The program-wide control panel.
extern TfrmVarnL* frmVarnL;
