// varn-track's output: the texts of numbers, start times and file names as the output shows
// them, written through the C library's own stream buffering.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace VarnTrack {

// Writes `text` to `stream`; a failure (a full disk, a closed pipe) shows in the stream's
// error indicator, which the program checks once at the end.
void Write(std::FILE* stream, std::string_view text);

// Room for the shortest round-trip text of any double.
inline constexpr std::size_t kMaxNumberText = 32;

// Writes `value` in its shortest round-trip form at `at`, which has room for kMaxNumberText
// characters; returns the end.
char* PutNumber(char* at, double value);
std::string NumberText(double value);

// A run's start time, local clock time, as "YYYY-MM-DD hh:mm"; "none" for 0, the value that
// means the name carries no start time.
std::string StartText(TDateTime start);

// A file name or argument as given, for UTF-8 output. A name that is not UTF-8 comes from a
// station's own Windows-1251 system and is converted from it.
std::string DisplayText(const std::string& name);

// `text` as one field of a comma-separated row: quoted, with its quotes doubled, when it
// holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);

}  // namespace VarnTrack
