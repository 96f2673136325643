// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackPrinters.h"

#include "ephemeris/AngleUnits.h"
#include "pointing/SkyOffset.h"

namespace VarnTrack {

// Turns the events of reading one file into text, in two forms. The row printer writes as it goes,
// its heading at Start and a row at each Point, and keeps no points. The summary printer only
// gathers during those calls, and its single row comes out when WriteRow is called after the last
// point. Both pass messages on under the file's name.
TRowPrinter::TRowPrinter(const std::string& fileName, TOutput& out, TMessageWriter& messages,
                         bool residuals)
    : FFileName(fileName),
      FOut(out),
      FMessages(messages),
      FResiduals(residuals)
{
}

void TRowPrinter::Start(TDateTime nameStart)
{
    FOut.Write("# " + CommentField(DisplayText(FFileName)) + " start=" + StartText(nameStart) +
               "\n");
    FOut.Write(FResiduals ? kResidualsHeader : kTrackHeader);
}

void TRowPrinter::Message(const std::string& text)
{
    FMessages.Write(FFileName, text);
}

void TRowPrinter::Point(const CoordFile::TTrackPoint& point)
{
    // Room for the widest row: seven numbers, each followed by one comma or the newline.
    char row[7 * (kMaxNumberText + 1)];
    char* at = PutNumber(row, point.Seconds);
    *at++ = ',';
    at = PutNumber(at, point.AntennaAz);
    *at++ = ',';
    at = PutNumber(at, point.AntennaEl);
    *at++ = ',';
    // Without a Sun the number is left out but its comma stays, so the columns keep their places:
    // "t,az,el,,".
    if (point.HasSun)
        at = PutNumber(at, point.SunAz);
    *at++ = ',';
    if (point.HasSun)
        at = PutNumber(at, point.SunEl);
    if (FResiduals) {
        *at++ = ',';
        if (point.HasSun) {
            // The factor turns degrees into arcseconds. Elevation is written before
            // cross-elevation, as the header names them.
            const TSkyOffset offset = SkyOffset(point.AntennaAz, point.AntennaEl, point.SunAz,
                                                point.SunEl, AngleUnits::kArcsecondsPerDegree);
            at = PutNumber(at, offset.Elevation);
            *at++ = ',';
            at = PutNumber(at, offset.CrossElevation);
        } else {
            *at++ = ',';
        }
    }
    *at++ = '\n';
    FOut.Write(std::string_view(row, std::size_t(at - row)));
}

TSummaryPrinter::TSummaryPrinter(const std::string& fileName, TOutput& out,
                                 TMessageWriter& messages)
    : FFileName(fileName),
      FOut(out),
      FMessages(messages)
{
}

void TSummaryPrinter::Start(TDateTime nameStart)
{
    // Only remembered here, since the row also needs the record count, known after the last point.
    FStart = nameStart;
}

void TSummaryPrinter::Message(const std::string& text)
{
    FMessages.Write(FFileName, text);
}

void TSummaryPrinter::Point(const CoordFile::TTrackPoint& point)
{
    FStats.Add(point);
}

void TSummaryPrinter::WriteRow()
{
    std::string row = CsvField(DisplayText(FFileName)) + ',' + std::to_string(FStats.Records()) +
                      ',' + StartText(FStart);
    if (FStats.SunRecords() > 0) {
        for (const double value : {FStats.ElMean(), FStats.ElRms(), FStats.AzMean(), FStats.AzRms(),
                                   FStats.MaxSeparation()})
            row += ',' + NumberText(value);
    } else {
        // Five commas leave the five statistics empty, so the row still has the header's eight
        // columns.
        row += ",,,,,";
    }
    FOut.Write(row + '\n');
}

}  // namespace VarnTrack
