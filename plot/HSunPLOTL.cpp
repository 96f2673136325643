// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/HSunPLOTL.h"

#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "chart/TrackLook.h"
#include "chart/view/Chart.h"
#include "chart/view/ChartColor.h"
#include "plot/ScaleAxisR.h"
#include "ui/AppIcon.h"
#include "ui/ConnectHandler.h"
#include "ui/FormLook.h"
#include "ui/MessageBox.h"
#include "ui/WindowFrame.h"

THSunPlotFormL* HSunPlotFormL = nullptr;

namespace {

// The designed place and outer size, frame included.
constexpr QPoint kDesignedPlace(308, 116);
constexpr QSize kDesignedOuterSize(647, 499);
constexpr int kMinimumChartHeight = 100;

}  // namespace

THSunPlotFormL::THSunPlotFormL() : QWidget(nullptr)
{
    // Owned by no window: a top-level window with a taskbar button of its own, neither
    // minimised nor hidden with the control panel. It does not keep the program running: the
    // program ends when the control panel closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Varn - График"));
    setWindowIcon(AppIcon());
    Dialogs::SetFormLook(this, 11);
    setAutoFillBackground(true);

    WindowFrame::PlaceFramed(this, {kDesignedOuterSize, kDesignedPlace});

    createComponents();
    FormCreate();
    show();
}

void THSunPlotFormL::createComponents()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chtElAz = new TChart(this);
    chtElAz->setMinimumHeight(kMinimumChartHeight);
    layout->addWidget(chtElAz);
    setUpChart();
    setUpSeries();
    Dialogs::ConnectHandler(chtElAz, &TChart::OnClickAxis, this, &THSunPlotFormL::chtClickAxis);
}

void THSunPlotFormL::setUpChart()
{
    chtElAz->SetGradient(ToQColor(TrackLook::kGradientStart), ToQColor(TrackLook::kGradientEnd));

    TChartAxis& bottom = chtElAz->BottomAxis();
    bottom.Title.Caption = "Азимут, °";
    bottom.Look = TrackLook::kAzimuthAxis;
    bottom.SetMinMax(90, 270);
    bottom.SetIncrement(0.000694444444444444);

    TChartAxis& left = chtElAz->LeftAxis();
    left.Title.Caption = "Угол места, °";
    left.Look = TrackLook::kElevationAxis;
    left.SetMinMax(0, 90);
}

void THSunPlotFormL::setUpSeries()
{
    psrAVK = chtElAz->AddSeries("psrAVK");
    psrAVK->Pointer = TrackLook::kAntennaPointer;

    psrSun = chtElAz->AddSeries("psrSun");
    psrSun->Pointer = TrackLook::kSunPointer;

    psrAVKCross = chtElAz->AddSeries("psrAVKCross");
    psrAVKCross->Pointer = TrackLook::kCrossPointer;
    psrAVKCross->SetActive(false);
}

void THSunPlotFormL::FormCreate()
{
    psrAVKCross->AddXY(180, 45);
}

void THSunPlotFormL::chtClickAxis(TChartAxis* axis, Qt::MouseButton /*button*/,
                                  Qt::KeyboardModifiers /*shift*/, QPoint /*position*/)
{
    // Any button opens the dialog.
    if (!ScaleAxisR::EditAxisScale(this, *axis))
        Dialogs::Beep();
}

void THSunPlotFormL::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; it keeps its points until it is shown again.
    hide();
    event->ignore();
}
