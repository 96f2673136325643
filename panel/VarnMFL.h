// The control panel: the program's main window with its menu, the file-name label, the live
// display and the commands behind the menu.
#pragma once

#include <cstdint>

#include <QMainWindow>

#include "platform/Dialogs.h"

class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QTimer;

class TfrmVarnL : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmVarnL(QWidget* parent = nullptr);

    // Components.
    QLabel* lblLogInName;
    QGroupBox* gbxTime;
    QLabel* lblRLSt;
    QGroupBox* gbxData;
    QLabel* lblAVK;
    QLabel* lblSun;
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

    // Reads the station settings into the ephemeris's station and FZone.
    bool LoadStation();
    // Empties the labels and the antenna track, and the Sun track when it is a file's.
    void ClearData();
    // Loads a coordinate file exactly as if it had been chosen in the open dialog of
    // "Загрузить" (the program started with a file); the dialog's next start is on it.
    void LoadFile(const QString& path);
    // Re-centres an axis that the newest live point (degrees) is leaving.
    void TrackScale(double elevation, double azimuth);

signals:
    // The panel was closed: the program ends.
    void Closed();

public slots:
    void FormCreate();
    void mniExitClick();
    void mniPlotClick();
    void mniLoadClick();
    void mniCoordsInfoClick();
    void tmr1000Timer();
    void mniScaleDefaultClick();
    void mniScaleAutoClick();
    void mniScaleSunClick();
    void mniScaleTrackingClick();
    void mniScalesClick();
    void mniInfoClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createComponents();
    void createActions();
    void createMenus();
    void connectHandlers();
    // Checks one scaling item; the others of the radio group lose their mark.
    void CheckScaleItem(QAction* item);
    // The load after the open dialog has returned a path.
    void LoadChosenFile(const QString& chosenPath);

    QActionGroup* FScaleGroup;
    QAction* FCheckedScaleItem = nullptr;
};

// The program-wide control panel.
extern TfrmVarnL* frmVarnL;
