#include "plot/HSunPLOTL.h"

#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/AppIcon.h"
#include "platform/Dialogs.h"
#include "platform/chart/Chart.h"
#include "plot/ScaleAxisR.h"

THSunPlotFormL* HSunPlotFormL = nullptr;

namespace {

// The designed place and outer size, frame included.
constexpr QPoint kDesignedPlace(308, 116);
constexpr QSize kDesignedOuterSize(647, 499);
// A usual sizeable frame, until the window system tells the real one.
constexpr QSize kFrameGuess(8, 34);
constexpr int kMinimumChartHeight = 100;
// How often, and how far apart, the frame is asked for after the first show.
constexpr int kFrameQueries = 10;
constexpr int kFrameQueryInterval = 50;  // ms

const TColor kOrange{255, 128, 64};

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

    move(kDesignedPlace);
    resize(kDesignedOuterSize - kFrameGuess);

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
    chtElAz->SetGradient(QColor(128, 255, 255), QColor(223, 255, 255));

    TChartAxis& bottom = chtElAz->BottomAxis();
    bottom.Title.Caption = "Азимут, °";
    bottom.AxisPen.Width = 1;
    bottom.SetMinMax(90, 270);
    bottom.SetIncrement(0.000694444444444444);

    TChartAxis& left = chtElAz->LeftAxis();
    left.Title.Caption = "Угол места, °";
    left.Title.FontColor = ChartColors::Navy;
    left.AxisPen = {ChartColors::Blue, 2};
    left.TicksColor = ChartColors::Blue;
    left.MinorTicksColor = ChartColors::Blue;
    left.GridColor = ChartColors::Blue;
    left.LabelsColor = ChartColors::Navy;
    left.SetMinMax(0, 90);
}

void THSunPlotFormL::setUpSeries()
{
    psrAVK = chtElAz->AddSeries("psrAVK");
    psrAVK->Pointer.Style = TSeriesPointerStyle::psRectangle;
    psrAVK->Pointer.HorizSize = 2;
    psrAVK->Pointer.VertSize = 2;
    psrAVK->Pointer.BrushColor = ChartColors::Blue;
    psrAVK->Pointer.PenColor = ChartColors::Navy;
    psrAVK->Pointer.PenWidth = 1;

    psrSun = chtElAz->AddSeries("psrSun");
    psrSun->Pointer.Style = TSeriesPointerStyle::psRectangle;
    psrSun->Pointer.HorizSize = 1;
    psrSun->Pointer.VertSize = 1;
    psrSun->Pointer.BrushColor = ChartColors::Red;
    psrSun->Pointer.PenColor = kOrange;
    psrSun->Pointer.PenWidth = 1;
    psrSun->SeriesColor = ChartColors::Red;

    psrAVKCross = chtElAz->AddSeries("psrAVKCross");
    psrAVKCross->Pointer.Style = TSeriesPointerStyle::psDiagCross;
    psrAVKCross->Pointer.HorizSize = 4;
    psrAVKCross->Pointer.VertSize = 4;
    psrAVKCross->Pointer.BrushColor = ChartColors::Red;
    psrAVKCross->Pointer.PenColor = ChartColors::Red;
    psrAVKCross->Pointer.PenWidth = 2;
    psrAVKCross->SeriesColor = ChartColors::Red;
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

void THSunPlotFormL::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FFrameQueriesLeft < 0) {
        FFrameQueriesLeft = kFrameQueries;
        QTimer::singleShot(0, this, &THSunPlotFormL::fitOuterSize);
    }
}

void THSunPlotFormL::fitOuterSize()
{
    // The window system adds its frame some time after the window first shows; ask a few
    // times. Where none comes (a window system without frames), the window is its frame.
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() > 0 || frame.height() > 0 || --FFrameQueriesLeft <= 0) {
        resize(kDesignedOuterSize - frame);
        move(kDesignedPlace);
        FFrameQueriesLeft = 0;
    } else {
        QTimer::singleShot(kFrameQueryInterval, this, &THSunPlotFormL::fitOuterSize);
    }
}
