// What varn-track prints for a file: the rows of its tracks, or one row of its pointing
// statistics; and the window program's messages about it on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "panel/CoordFile.h"
#include "platform/DateTime.h"
#include "tools/varn-track/PointingStats.h"
#include "tools/varn-track/TrackOutput.h"

namespace VarnTrack {

// Writes a file's messages to `errors`, one line per line of the message, as "FILE: TEXT".
// The rows printed so far are flushed first, so that on a terminal each message stands after
// the rows it follows.
class TMessageWriter {
public:
    TMessageWriter(TOutput& rows, std::FILE* errors) : FRows(rows), FErrors(errors) {}

    void Write(const std::string& fileName, std::string_view message)
    {
        FRows.Flush();
        const std::string prefix = DisplayText(fileName) + ": ";
        for (;;) {
            const std::size_t lineEnd = message.find("\r\n");
            const std::string line = prefix + std::string(message.substr(0, lineEnd)) + '\n';
            std::fputs(line.c_str(), FErrors);
            if (lineEnd == std::string_view::npos)
                break;
            message.remove_prefix(lineEnd + 2);
        }
        std::fflush(FErrors);
    }

private:
    TOutput& FRows;
    std::FILE* FErrors;
};

inline constexpr const char* kTrackHeader = "t,antenna_az,antenna_el,sun_az,sun_el\n";

// The default output of one file: a line "# FILE start=...", the header row, then one row per
// record as it is read: seconds, then antenna and Sun azimuth and elevation in degrees as the
// chart plots them; the Sun's fields are empty without a Sun point.
class TRowPrinter {
public:
    TRowPrinter(const std::string& fileName, TOutput& out, TMessageWriter& messages)
        : FFileName(fileName),
          FOut(out),
          FMessages(messages)
    {
    }

    void Start(TDateTime nameStart)
    {
        FOut.Write("# " + DisplayText(FFileName) + " start=" + StartText(nameStart) + "\n");
        FOut.Write(kTrackHeader);
    }

    void Message(const std::string& text) { FMessages.Write(FFileName, text); }

    void Point(const CoordFile::TTrackPoint& point)
    {
        char row[5 * (kMaxNumberText + 1)];
        char* at = PutNumber(row, point.Seconds);
        *at++ = ',';
        at = PutNumber(at, point.AntennaAz);
        *at++ = ',';
        at = PutNumber(at, point.AntennaEl);
        *at++ = ',';
        if (point.HasSun)
            at = PutNumber(at, point.SunAz);
        *at++ = ',';
        if (point.HasSun)
            at = PutNumber(at, point.SunEl);
        *at++ = '\n';
        FOut.Write(std::string_view(row, std::size_t(at - row)));
    }

private:
    std::string FFileName;
    TOutput& FOut;
    TMessageWriter& FMessages;
};

inline constexpr const char* kSummaryHeader =
    "file,records,start,el_mean,el_rms,az_mean,az_rms,max_sep\n";

// The --summary output of one file: gathers the pointing statistics while the file is read;
// WriteRow then prints its row. The statistics are empty when no record has a Sun point.
class TSummaryPrinter {
public:
    TSummaryPrinter(const std::string& fileName, TOutput& out, TMessageWriter& messages)
        : FFileName(fileName),
          FOut(out),
          FMessages(messages)
    {
    }

    void Start(TDateTime nameStart) { FStart = nameStart; }
    void Message(const std::string& text) { FMessages.Write(FFileName, text); }
    void Point(const CoordFile::TTrackPoint& point) { FStats.Add(point); }

    const TPointingStats& Stats() const { return FStats; }

    void WriteRow()
    {
        std::string row = CsvField(DisplayText(FFileName)) + ',' +
                          std::to_string(FStats.Records()) + ',' + StartText(FStart);
        if (FStats.SunRecords() > 0) {
            for (const double value : {FStats.ElMean(), FStats.ElRms(), FStats.AzMean(),
                                       FStats.AzRms(), FStats.MaxSeparation()})
                row += ',' + NumberText(value);
        } else {
            row += ",,,,,";
        }
        FOut.Write(row + '\n');
    }

private:
    std::string FFileName;
    TOutput& FOut;
    TMessageWriter& FMessages;
    TDateTime FStart = 0;
    TPointingStats FStats;
};

}  // namespace VarnTrack
