// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/VarnMFL.h"

#include <cmath>
#include <exception>

#include <QActionGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QTimer>

#include "chart/view/Chart.h"
#include "ephemeris/AngleUnits.h"
#include "ephemeris/SunPos.h"
#include "panel/ScaleSunL.h"
#include "platform/AppPaths.h"
#include "platform/DateTime.h"
#include "plot/HSunPLOTL.h"
#include "recording/CoordFile.h"
#include "recording/Messages.h"
#include "recording/Station.h"
#include "text/TextUtil.h"
#include "ui/AppIcon.h"
#include "ui/ConnectHandler.h"
#include "ui/FormLook.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"
#include "ui/WindowFrame.h"

TfrmVarnL* frmVarnL = nullptr;

namespace {

using AngleUnits::kDegreesPerRadian;

const QString kNoStartTimeMessage = QString::fromUtf8(Messages::kNoStartTime);
const QString kSettingsMessage = QString::fromUtf8(Messages::kNoSettings);
const QString kNotLoadedMessage = QString::fromUtf8(Messages::kNotLoaded);

const QColor kNavy(0, 0, 128);
const QColor kOrange(255, 128, 0);

// "UTC+3", "UTC-5", "UTC+5:30": an offset from universal time in seconds, as a zone.
QString UtcOffsetText(int32_t seconds)
{
    const int32_t minutes = (seconds < 0 ? -seconds : seconds) / 60;
    QString text = QStringLiteral("UTC%1%2").arg(seconds < 0 ? '-' : '+').arg(minutes / 60);
    if (minutes % 60 != 0)
        text += QStringLiteral(":%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// A label that keeps its designed place and colour.
TPanelLabel* MakeLabel(QWidget* parent, int left, int top, int pixelSize, const QColor& colour)
{
    auto* label = new TPanelLabel(parent);
    label->move(left, top);
    label->setFont(Dialogs::FormFont(pixelSize, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Sets a label's text; a label sized to its text follows it.
void SetCaption(TPanelLabel* label, const QString& text)
{
    label->setText(text);
    if (label->AutoSize)
        label->adjustSize();
}

// The user's time separator, from the regional time format.
char TimeSeparator()
{
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace())
            return c.unicode() < 128 ? char(c.unicode()) : ':';
    }
    return ':';
}

}  // namespace

TfrmVarnL::TfrmVarnL(THSunPlotFormL& plotWindow, QWidget* parent)
    : QMainWindow(parent),
      FPlotWindow(plotWindow)
{
    setWindowTitle(QStringLiteral("Varn - Панель управления"));
    setWindowIcon(AppIcon());
    setWindowFlags(WindowFrame::kMainWindowFlags);
    Dialogs::SetFormBackground(this);

    createComponents();
    createActions();
    createMenus();
    connectHandlers();

    // Single, non-sizeable border: the client area stays 468 by 73 below the menu.
    const int menuHeight = menuBar()->sizeHint().height();
    setFixedSize(468, 73 + menuHeight);
    move(329, 182);

    FormCreate();
}

void TfrmVarnL::createComponents()
{
    // The window's font and colours; the menu keeps the system's own.
    auto* client = new QWidget(this);
    setCentralWidget(client);
    client->setFont(Dialogs::FormFont(13, true));
    QPalette text = client->palette();
    text.setColor(QPalette::WindowText, kNavy);
    client->setPalette(text);

    lblLogInName = MakeLabel(client, 13, 15, 24, kNavy);
    lblLogInName->setObjectName(QStringLiteral("lblLogInName"));
    lblLogInName->resize(445, 29);
    lblLogInName->setAlignment(Qt::AlignCenter);

    // The group boxes lie over the file-name label and cover it while they are shown.
    gbxTime = new QGroupBox(QStringLiteral("Время"), client);
    gbxTime->setObjectName(QStringLiteral("gbxTime"));
    gbxTime->setGeometry(10, 4, 129, 61);
    gbxTime->setAutoFillBackground(true);
    gbxTime->setEnabled(false);  // it takes no input
    gbxTime->hide();
    lblRLSt = MakeLabel(gbxTime, 9, 19, 19, kNavy);
    lblRLSt->AutoSize = true;

    gbxData = new QGroupBox(QStringLiteral("Данные"), client);
    gbxData->setObjectName(QStringLiteral("gbxData"));
    gbxData->setGeometry(149, 4, 313, 61);
    gbxData->setAutoFillBackground(true);
    gbxData->hide();
    lblAVK = MakeLabel(gbxData, 13, 19, 19, kNavy);
    lblAVK->AutoSize = true;
    lblSun = MakeLabel(gbxData, 157, 19, 19, kOrange);
    lblSun->AutoSize = true;
    // Keep the disabled group box's time in its own colours.
    QPalette timePalette = lblRLSt->palette();
    timePalette.setColor(QPalette::Disabled, QPalette::WindowText, kNavy);
    lblRLSt->setPalette(timePalette);

    tmr1000 = new QTimer(this);
    tmr1000->setInterval(1000);

    odgLogIn.Title = QStringLiteral("Выберите файл для загрузки");
    odgLogIn.Filter = QStringLiteral("Первичные данные координат (*.CR?)");
    odgLogIn.DefaultExt = QStringLiteral("CRD");
}

void TfrmVarnL::createActions()
{
    const auto item = [this](const QString& caption, const QKeySequence& shortcut = {}) {
        auto* action = new QAction(caption, this);
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            // Offered from either window, and not while a modal box is open.
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        return action;
    };

    mniStartStop = item(QStringLiteral("Прием..."), QKeySequence(Qt::Key_F9));
    mniRecord = item(QStringLiteral("Запись"), QKeySequence(Qt::Key_F2));
    mniLoad = item(QStringLiteral("Загрузить"), QKeySequence(Qt::Key_F3));
    mniCoordsInfo = item(QStringLiteral("Координаты"), QKeySequence(Qt::Key_F4));
    mniExit = item(QStringLiteral("Выход"), QKeySequence(Qt::ALT | Qt::Key_X));
    mniEdit = item(QStringLiteral("Правка"));
    mniFile = item(QStringLiteral("Файл протокола.."));
    mniPlot = item(QStringLiteral("График"), QKeySequence(Qt::Key_F6));
    mniScaleDefault = item(QStringLiteral("По умолчанию"));
    mniScaleAuto = item(QStringLiteral("Автоматическое"));
    mniScaleSun = item(QStringLiteral("По Солнцу"));
    mniScaleTracking = item(QStringLiteral("Следящее"));
    mniScales = item(QStringLiteral("Допуски для подгонки..."));
    mniInfo = item(QStringLiteral("Станция"));

    // Items that stay disabled for the whole run and have no action.
    for (QAction* idle : {mniStartStop, mniRecord, mniEdit, mniFile})
        idle->setEnabled(false);

    mniCoordsInfo->setCheckable(true);

    FScaleGroup = new QActionGroup(this);
    FScaleGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* scale : {mniScaleDefault, mniScaleAuto, mniScaleSun, mniScaleTracking}) {
        scale->setCheckable(true);
        FScaleGroup->addAction(scale);
    }
    mniScaleSun->setEnabled(false);
    mniScaleTracking->setEnabled(false);
    CheckScaleItem(mniScaleDefault);
}

void TfrmVarnL::createMenus()
{
    mniData = menuBar()->addMenu(QStringLiteral("Данные"));
    mniData->addAction(mniStartStop);
    mniData->addAction(mniRecord);
    mniData->addAction(mniLoad);
    mniData->addAction(mniCoordsInfo);
    N1 = mniData->addSeparator();
    mniData->addAction(mniExit);

    menuBar()->addAction(mniEdit);  // a top-level item without a drop-down

    mniSettings = menuBar()->addMenu(QStringLiteral("Установки"));
    mniSettings->addAction(mniFile);
    mniSettings->addAction(mniPlot);
    N2 = mniSettings->addMenu(QStringLiteral("Масштабирование"));
    N2->addAction(mniScaleDefault);
    N2->addAction(mniScaleAuto);
    N2->addAction(mniScaleSun);
    N2->addAction(mniScaleTracking);
    N3 = N2->addSeparator();
    N2->addAction(mniScales);
    mniSettings->addAction(mniInfo);
}

void TfrmVarnL::connectHandlers()
{
    using Dialogs::ConnectHandler;
    ConnectHandler(mniLoad, &QAction::triggered, this, &TfrmVarnL::mniLoadClick);
    // Qt moves a check mark before the handler runs; here the handler alone moves it.
    connect(mniCoordsInfo, &QAction::triggered, this,
            [this](bool checked) { mniCoordsInfo->setChecked(!checked); });
    ConnectHandler(mniCoordsInfo, &QAction::triggered, this, &TfrmVarnL::mniCoordsInfoClick);
    ConnectHandler(mniExit, &QAction::triggered, this, &TfrmVarnL::mniExitClick);
    ConnectHandler(mniPlot, &QAction::triggered, this, &TfrmVarnL::mniPlotClick);
    ConnectHandler(mniScales, &QAction::triggered, this, &TfrmVarnL::mniScalesClick);
    ConnectHandler(mniInfo, &QAction::triggered, this, &TfrmVarnL::mniInfoClick);
    ConnectHandler(tmr1000, &QTimer::timeout, this, &TfrmVarnL::tmr1000Timer);

    // A click does not move the radio mark by itself: the mark goes back to where it was,
    // and each command checks its own item when it is carried out.
    const auto connectScale = [this](QAction* scale, void (TfrmVarnL::*handler)()) {
        connect(scale, &QAction::triggered, this, [this] { CheckScaleItem(FCheckedScaleItem); });
        ConnectHandler(scale, &QAction::triggered, this, handler);
    };
    connectScale(mniScaleDefault, &TfrmVarnL::mniScaleDefaultClick);
    connectScale(mniScaleAuto, &TfrmVarnL::mniScaleAutoClick);
    connectScale(mniScaleSun, &TfrmVarnL::mniScaleSunClick);
    connectScale(mniScaleTracking, &TfrmVarnL::mniScaleTrackingClick);
}

void TfrmVarnL::CheckScaleItem(QAction* item)
{
    FCheckedScaleItem = item;
    item->setChecked(true);
}

void TfrmVarnL::FormCreate()
{
    // An open dialog without an initial file starts in the process's current directory,
    // which is what Qt's file dialog does by itself.
    FElTolerance = 10;
    FAzTolerance = 20;
}

void TfrmVarnL::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

void TfrmVarnL::mniExitClick()
{
    close();
}

void TfrmVarnL::mniPlotClick()
{
    if (FPlotWindow.isActiveWindow()) {
        if (isMinimized() || isMaximized())
            showNormal();
        raise();
        activateWindow();
    } else {
        FPlotWindow.show();
        if (FPlotWindow.isMinimized())
            FPlotWindow.showNormal();
        FPlotWindow.raise();
        FPlotWindow.activateWindow();
    }
}

void TfrmVarnL::ClearData()
{
    for (TPanelLabel* label : {lblRLSt, lblAVK, lblSun, lblLogInName})
        SetCaption(label, QString());
    FPlotWindow.Chart().UndoZoom();
    FPlotWindow.AntennaTrack().Clear();
    if (FFileData)
        FPlotWindow.SunTrack().Clear();
    FFileData = false;
}

bool TfrmVarnL::LoadStation()
{
    return Station::LoadStation(AppPaths::SettingsFilePath(), FZone);
}

void TfrmVarnL::mniInfoClick()
{
    QString text = QString::fromStdString(
        Station::Summary(SunPos::StationLat, SunPos::StationLong, SunPos::StationHeight, FZone));
    text.replace(u'.', QLocale().decimalPoint());
    Dialogs::ShowMessage(text);
}

void TfrmVarnL::mniLoadClick()
{
    odgLogIn.FileName = FFileName;
    if (!Dialogs::ExecuteOpenDialog(odgLogIn, this))
        return;
    LoadChosenFile(odgLogIn.FileName);
}

void TfrmVarnL::LoadFile(const QString& path)
{
    // The open dialog gives the full path of an existing file; a name given at start-up is
    // taken from the current directory, as the dialog's first start is.
    LoadChosenFile(QFileInfo(path).absoluteFilePath());
}

void TfrmVarnL::LoadChosenFile(const QString& chosenPath)
{
    odgLogIn.FileName = chosenPath;
    FFileName = chosenPath;
    // With the flag set, the clearing below also empties the Sun series, which may hold
    // the points of an earlier live run.
    FFileData = true;

    // An error before the reading (memory that ran out) ends the load as a failed read
    // does: the labels and tracks are cleared all the same, never left from the last load.
    std::exception_ptr readError;
    bool cleared = false;
    try {
        const std::string path = QFile::encodeName(FFileName).toStdString();
        TDateTime startTime = CoordFile::StartTimeFromName(path);
        if (startTime == 0)
            Dialogs::ShowMessage(kNoStartTimeMessage);
        if (!LoadStation()) {
            Dialogs::ShowMessage(kSettingsMessage);
            startTime = 0;
        }
        mniScaleDefaultClick();
        ClearData();
        cleared = true;

        TPointSeries& sun = FPlotWindow.SunTrack();
        TPointSeries& antenna = FPlotWindow.AntennaTrack();
        Dialogs::TWaitCursor waitCursor;
        CoordFile::ReadTrack(path, Station::LoadedStation(), startTime, FZone,
                             [&](const CoordFile::TTrackPoint& point) {
                                 if (point.HasSun)
                                     sun.AddXY(point.SunAz, point.SunEl);
                                 antenna.AddXY(point.AntennaAz, point.AntennaEl);
                             });
    } catch (...) {
        readError = std::current_exception();
    }
    if (!cleared)
        ClearData();

    const TPointSeries& sun = FPlotWindow.SunTrack();
    const TPointSeries& antenna = FPlotWindow.AntennaTrack();
    if (!readError && antenna.Count() >= 1) {
        SetCaption(lblLogInName, QFileInfo(FFileName).fileName());
        mniScaleSun->setEnabled(sun.Count() > 1);
        mniPlotClick();
        FFileData = true;
    } else {
        Dialogs::ShowMessage(kNotLoadedMessage);
    }
    if (readError)
        std::rethrow_exception(readError);
}

void TfrmVarnL::mniCoordsInfoClick()
{
    SetCaption(lblRLSt, QString());
    SetCaption(lblSun, QString());
    if (mniCoordsInfo->isChecked()) {
        gbxData->hide();
        gbxTime->hide();
        FPlotWindow.hide();
        mniCoordsInfo->setChecked(false);
        mniScaleTracking->setEnabled(false);
        mniLoad->setEnabled(true);
        tmr1000->stop();
        return;
    }
    if (!LoadStation()) {
        Dialogs::ShowMessage(kSettingsMessage);
        return;
    }
    gbxData->show();
    gbxTime->show();
    mniScaleTracking->setEnabled(true);
    mniScaleSun->setEnabled(false);
    mniCoordsInfo->setChecked(true);
    mniLoad->setEnabled(false);
    if (FFileData)
        ClearData();
    CheckComputerZone();
    tmr1000->start();
}

void TfrmVarnL::CheckComputerZone()
{
    // Live mode takes the computer's clock as the station's local time; on a computer that
    // keeps another zone the Sun comes out hours off. Said once, and live mode goes on.
    const int32_t offset = UtcOffsetSeconds();
    if (FZoneMismatchShown || offset == FZone * 3600)
        return;
    FZoneMismatchShown = true;
    Dialogs::ShowInformation(QStringLiteral("Часовой пояс компьютера (%1) не совпадает с "
                                            "поясом станции (Zone=%2)")
                                 .arg(UtcOffsetText(offset))
                                 .arg(FZone));
}

void TfrmVarnL::tmr1000Timer()
{
    const TDateTime localTime = Now();
    const TDateTime universalTime = localTime - FZone / 24.0;
    double azimuth = 0, elevation = 0;
    SunPos::SunAzEl(universalTime, azimuth, elevation);
    azimuth *= kDegreesPerRadian;
    elevation *= kDegreesPerRadian;

    static const char timeSeparator = TimeSeparator();  // the regional format, read once
    SetCaption(lblRLSt, QString::fromStdString(FormatTimeOfDay(localTime, timeSeparator)));
    SetCaption(lblSun, QString::fromStdString(TextUtil::FloatToFixed(elevation, 6, 1) +
                                              TextUtil::FloatToFixed(azimuth, 7, 1)));
    FPlotWindow.SunTrack().AddXY(azimuth, elevation);
    if (mniScaleTracking->isChecked())
        TrackScale(elevation, azimuth);
}

void TfrmVarnL::mniScaleDefaultClick()
{
    TChart& chart = FPlotWindow.Chart();
    chart.LeftAxis().SetMinMax(10, 80);
    if (SunPos::StationLat > 0) {
        chart.BottomAxis().SetInverted(false);
        chart.BottomAxis().SetMinMax(90, 270);
    } else {
        chart.BottomAxis().SetInverted(true);
        chart.BottomAxis().SetMinMax(-90, 90);
    }
    chart.UndoZoom();
    CheckScaleItem(mniScaleDefault);
}

void TfrmVarnL::mniScaleAutoClick()
{
    TChart& chart = FPlotWindow.Chart();
    chart.LeftAxis().SetAutomatic(true);
    chart.BottomAxis().SetAutomatic(true);
    CheckScaleItem(mniScaleAuto);
}

void TfrmVarnL::mniScaleSunClick()
{
    const TPointSeries& sun = FPlotWindow.SunTrack();
    if (sun.Count() < 2)
        return;
    TChart& chart = FPlotWindow.Chart();
    if (SunPos::StationLat > 0) {
        chart.LeftAxis().SetMinMax(sun.YValues().MinValue() - FElTolerance / 2.0,
                                   sun.YValues().MaxValue() + FElTolerance / 2.0);
        chart.BottomAxis().SetMinMax(sun.XValues().MinValue() - FAzTolerance / 2.0,
                                     sun.XValues().MaxValue() + FAzTolerance / 2.0);
    }
    chart.UndoZoom();
    CheckScaleItem(mniScaleSun);
}

void TfrmVarnL::mniScaleTrackingClick()
{
    CheckScaleItem(mniScaleTracking);
}

void TfrmVarnL::TrackScale(double elevation, double azimuth)
{
    TChart& chart = FPlotWindow.Chart();
    // An axis stays put while the point lies between a quarter and three quarters of the
    // tolerance below its maximum; otherwise it is centred on the point.
    const auto follow = [&chart](TChartAxis& axis, double value, int32_t tolerance) {
        const double distance = std::fabs(value - axis.Maximum());
        if (distance < 0.25 * tolerance || distance > 0.75 * tolerance) {
            axis.SetMinMax(value - tolerance / 2.0, value + tolerance / 2.0);
            chart.UndoZoom();
        }
    };
    if (elevation > 0)
        follow(chart.LeftAxis(), elevation, FElTolerance);
    if (azimuth < 270)
        follow(chart.BottomAxis(), azimuth, FAzTolerance);
}

void TfrmVarnL::SetFitTolerances(int32_t elTolerance, int32_t azTolerance)
{
    FElTolerance = elTolerance;
    FAzTolerance = azTolerance;
}

void TfrmVarnL::mniScalesClick()
{
    ScaleSunL::EditFitTolerances(this, FElTolerance, FAzTolerance);
}
