// SPDX-License-Identifier: GPL-3.0-or-later
// Loading one coordinate file exactly as the window program's "Загрузить" does: the start
// time from the name, the station settings read afresh, then the records; with the same
// messages in the same order. The file is read in order, and each piece of it is parsed, its
// points worked out and printed on the pool of TrackParallel, beside other pieces and files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "recording/CoordFile.h"
#include "track/TrackSun.h"

namespace VarnTrack {

class TAppliedModel;
class TJob;
class TOutput;
class TMessageWriter;

// What a load tells its listener, in this order.
class TTrackEvents {
public:
    virtual ~TTrackEvents() = default;
    // First: the start time that the name carries, 0 for none.
    virtual void Start(TDateTime nameStart) = 0;
    // Each message that the window would show, in its order, and the precise Sun's warning; a
    // two-line message has its lines joined by CR LF.
    virtual void Message(const std::string& text) = 0;
    // Each record's points, in file order.
    virtual void Point(const CoordFile::TTrackPoint& point) = 0;
};

// The points of one chunk of a file's records, printed on the chunk's own thread.
class TChunkPrinter {
public:
    virtual ~TChunkPrinter() = default;
    // Each point of the chunk, in file order.
    virtual void Point(const CoordFile::TTrackPoint& point) = 0;
    // A point with a relative weight (an offsets table's row): only the model weighs them.
    virtual void WeightedPoint(const CoordFile::TTrackPoint& point, float /*weight*/)
    {
        Point(point);
    }
    // Once the chunk's points are printed, in the file's order, one chunk at a time: hands on
    // what Point kept to the file's printer. It writes nothing: the chunk's output is closed.
    virtual void Finish() {}
};

// A file's printer: the file's own events (Start, Message, on the file's output), and a
// printer for each chunk of its records, on the chunk's output.
class TFilePrinter {
public:
    virtual ~TFilePrinter() = default;
    virtual TTrackEvents& Events() = 0;  // Start and Message; its Point is not called
    virtual std::unique_ptr<TChunkPrinter> Chunk(TOutput& out, TMessageWriter& messages) = 0;
};

// What a file's name and the settings give before its records are read.
struct TFileStart {
    std::string Path;
    TDateTime NameStart = 0;  // from the name; 0 for none
    bool SettingsLoaded = false;
    SunPos::TStation Station{};  // the station that the settings last gave
    int32_t Zone = 0;            // the zone that the settings last gave
    // --apply-model: the model whose effect comes off each record's antenna position before
    // the record meets its Sun; none without it.
    const TAppliedModel* Model = nullptr;
};

// The start of the file at `path` with the settings file at `settingsPath`, read into `station`
// and `zone` as Station::ReadStation does: they hold the values that the settings last gave
// (kept where they fail, as the window keeps them), and the start holds a copy of them.
TFileStart ReadFileStart(const std::string& path, const std::string& settingsPath,
                         SunPos::TStation& station, int32_t& zone);

// Records in a chunk of the offsets tables: a whole number of the loader's blocks.
inline constexpr std::size_t kChunkBlocks = 4;

// Loads the file of `start` at its station, and tells `printer`: its pieces (CoordFile::ReadPiece)
// are read here and each handed to `job` as a chunk, parsed and worked out on the pool. Each
// record's Sun is the one `sun` chooses (TFileSun, a copy for each chunk: the same bits on any
// thread); with the precise Sun, a year outside ERFA's leap-second table gives the message
// PreciseSun::kDubiousYearWarning once, at the first such record. True when the file loaded: its
// reading ended normally with at least one record.
// When the reading stopped on an error, `stopText` (unless null) receives its text, without the
// final period the message adds.
bool LoadFile(const TFileStart& start, const TSunOptions& sun, TJob& job, TFilePrinter& printer,
              std::string* stopText = nullptr);

// Why the file at `path` did not open, in the file's own terms where the platform's text
// says less ("Invalid filename" for a file in a missing directory).
std::string OpenErrorText(const std::string& path, const std::string& platformText);

}  // namespace VarnTrack
