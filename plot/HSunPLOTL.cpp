#include "plot/HSunPLOTL.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/ConnectHandler.h"
#include "platform/FormLook.h"
#include "platform/MessageBox.h"
#include "platform/WindowFrame.h"
#include "platform/chart/Chart.h"
#include "plot/ScaleAxisR.h"

THSunPlotFormL* HSunPlotFormL = nullptr;

namespace {

// The designed place and outer size, frame included.
constexpr QPoint kDesignedPlace(308, 116);
constexpr QSize kDesignedOuterSize(647, 499);
constexpr int kMinimumChartHeight = 100;

const TColor kOrange{255, 128, 64};

// The window's icon: a small Sun above a dish antenna on its mount.
QIcon PlotIcon()
{
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The Sun with its rays, top right.
    const QPointF sun(23, 8);
    painter.setPen(QPen(QColor(255, 128, 0), 1.5));
    for (int ray = 0; ray < 8; ++ray) {
        QLineF line = QLineF::fromPolar(7.5, ray * 45.0);
        line.translate(sun);
        painter.drawLine(QLineF(sun + (line.p2() - sun) * 0.65, line.p2()));
    }
    painter.setPen(QPen(QColor(255, 128, 0), 1));
    painter.setBrush(QColor(255, 255, 0));
    painter.drawEllipse(sun, 4, 4);

    // The dish, tilted up towards the Sun.
    QPainterPath dish;
    dish.moveTo(3, 13);
    dish.quadTo(6, 26, 20, 22);
    dish.closeSubpath();
    painter.setPen(QPen(QColor(0, 0, 128), 1.2));
    painter.setBrush(QColor(192, 192, 192));
    painter.drawPath(dish);
    // Its feed, pointing at the Sun.
    painter.drawLine(QPointF(11.5, 17.5), QPointF(16, 12));
    painter.setBrush(QColor(0, 0, 128));
    painter.drawEllipse(QPointF(16, 12), 1.3, 1.3);

    // The mount and its base.
    painter.setPen(QPen(QColor(0, 0, 128), 2));
    painter.drawLine(QPointF(11, 21), QPointF(11, 28));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 128));
    painter.drawRect(QRectF(5, 28, 13, 3));
    painter.end();
    return QIcon(image);
}

}  // namespace

THSunPlotFormL::THSunPlotFormL() : QWidget(nullptr)
{
    // Owned by no window: a top-level window with a taskbar button of its own, neither
    // minimised nor hidden with the control panel. It does not keep the program running: the
    // program ends when the control panel closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Varn - График"));
    setWindowIcon(PlotIcon());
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
    psrAVK->Pointer = {.Style = TSeriesPointerStyle::psRectangle,
                       .HorizSize = 2,
                       .VertSize = 2,
                       .BrushColor = ChartColors::Blue,
                       .PenColor = ChartColors::Navy,
                       .PenWidth = 1};

    psrSun = chtElAz->AddSeries("psrSun");
    psrSun->Pointer = {.Style = TSeriesPointerStyle::psRectangle,
                       .HorizSize = 1,
                       .VertSize = 1,
                       .BrushColor = ChartColors::Red,
                       .PenColor = kOrange,
                       .PenWidth = 1};
    psrSun->SeriesColor = ChartColors::Red;

    psrAVKCross = chtElAz->AddSeries("psrAVKCross");
    psrAVKCross->Pointer = {.Style = TSeriesPointerStyle::psDiagCross,
                            .HorizSize = 4,
                            .VertSize = 4,
                            .BrushColor = ChartColors::Red,
                            .PenColor = ChartColors::Red,
                            .PenWidth = 2};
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
