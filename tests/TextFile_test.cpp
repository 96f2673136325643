// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/ReadOnlyFile.h"
#include "recording/CoordFile.h"
#include "tests/SpecialFiles.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

using TRecord = std::array<double, 4>;

// What reading a whole file gives: the records, then the error code that ended it (0 for
// none).
struct TOutcome {
    // Holds the records read before an error as well, because ReadAll appends them as it goes. A
    // case such as {{{1, 2, 3, 4}}, 106} therefore expects one good record and then error 106.
    std::vector<TRecord> Records;
    int Error = 0;
    // Compares the doubles exactly, so the expected values in the tables must be the correctly
    // rounded ones; a result that is off by one unit in the last place fails.
    bool operator==(const TOutcome&) const = default;
};

// gtest finds this operator through the namespace of TOutcome and uses it to print both sides of a
// failed comparison.
std::ostream& operator<<(std::ostream& out, const TOutcome& outcome)
{
    for (const TRecord& r : outcome.Records)
        out << '{' << r[0] << ' ' << r[1] << ' ' << r[2] << ' ' << r[3] << '}';
    return out << " error " << outcome.Error;
}

// Opening and reading share one try block, so a file that cannot be opened gives no records and
// its open error in the same form as a file that fails halfway. The reader is local to that block
// and is destroyed before the outcome is returned.
TOutcome ReadAll(const std::string& path, std::size_t bufferSize)
{
    TOutcome outcome;
    try {
        TTextFile file(path, bufferSize);
        CoordFile::TCoordRecord record;
        while (CoordFile::ReadRecord(file, record))
            outcome.Records.push_back(
                {record.Seconds, record.Unused, record.Azimuth, record.Elevation});
    } catch (const EInOutError& error) {
        outcome.Error = error.ErrorCode();
    }
    return outcome;
}

// Returns 0 when the open succeeds. Nothing is read, so a wrong number in the file does not show
// here.
int OpenErrorOf(const std::string& path)
{
    try {
        TTextFile file(path);
    } catch (const EInOutError& error) {
        return error.ErrorCode();
    }
    return 0;
}

int OpenDescriptorCount()
{
    // The listing contains the descriptor that the iterator itself holds on the directory, so the
    // number is meaningful as a difference between two calls, not as an absolute count.
    return int(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The value of the first 64 characters of a long run of digits.
double Leading64(char digit)
{
    // Converts the whole run in one step, which rounds once. Building the value digit by digit in
    // a double would round repeatedly and could miss the exact equality that the read cases ask
    // for.
    const std::string run(64, digit);
    double value = 0;
    std::from_chars(run.data(), run.data() + run.size(), value);
    return value;
}

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing X characters in place, hence a modifiable string whose own
        // buffer is passed.
        std::string pattern = (fs::temp_directory_path() / "varn-textfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override
    {
        // Takes the errors of the calls below in place of exceptions. The link to itself that
        // OpenErrorsCarryTheirCodes creates is one source: changing permissions follows the link
        // and fails.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(FDir, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(FDir, ignored);
    }
    // The stream is a temporary that is flushed and closed at the end of its statement, before the
    // path is returned. That order matters: a handle still open for writing would make the reader
    // report a sharing violation. Binary mode keeps CR, LF and 26 as given, and a second call with
    // the same name replaces the earlier contents.
    std::string Write(const std::string& bytes, const std::string& name = "track.CRD")
    {
        const std::string path = (FDir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path FDir;
};

// Bytes is a std::string because several cases contain NUL, at which a plain C string would end.
// Name also becomes part of the gtest name, so it has to stay unique after its punctuation is
// replaced.
struct TReadCase {
    const char* Name;
    std::string Bytes;
    TOutcome Expected;
};

// gtest prints a parameter with this function, which keeps inputs of up to 64 KB and their
// unprintable bytes out of the test output.
void PrintTo(const TReadCase& c, std::ostream* out)
{
    *out << c.Name;
}

// The braces nest as outcome, record list, record. Two rules explain most of the surprising rows:
// the end of a line is an ordinary separator while four numbers are being collected, and the rest
// of the line is dropped after the fourth. "1 2 3\r\n4 5 6\r\n7 8 9 10" thus gives 1 2 3 4, drops
// 5 6 and goes on with 7. In "1 2 3 4\r\n\r\n" the drop takes the first line end; the second is
// still data, so another record is read and its missing numbers become 0.
const std::vector<TReadCase>& ReadCases()
{
    // Used for the limit on a number's length: with "5 2 3" directly behind it, the first 64
    // characters read as 1e63 and the 65th starts the next number, giving 1e63, 5, 2, 3.
    std::string digits64(64, '0');  // 1e63, exactly 64 characters
    digits64[0] = '1';
    static const std::vector<TReadCase> cases = {
        {"one record", "3600 0 3.1 0.9\r\n", {{{3600, 0, 3.1, 0.9}}}},
        {"tabs, NUL and control characters separate",
         "1\t2\0\0003\x01\x1f"
         "4\r\n5\v6\f7\x19"
         "8\r\n"s,
         {{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"DEL is not a separator",
         "1 2 3\x7f"
         "4\r\n",
         {{}, 106}},
        {"runs of separators", "  1 \t\t 2\n\n3   4\r\n", {{{1, 2, 3, 4}}}},
        {"number syntax",
         "+1.5 -.5 5. 1E3\r\n-2e-1 . 0.25e+1 007\r\n",
         {{{1.5, -0.5, 5, 1000}, {-0.2, 0, 2.5, 7}}}},
        {"a record spread over lines",
         "1\r\n2\r\n3\r\n4\r\n5 6 7 8\r\n",
         {{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"three numbers take the fourth from the next line and skip its rest",
         "1 2 3\r\n4 5 6\r\n7 8 9 10\r\n",
         {{{1, 2, 3, 4}, {7, 8, 9, 10}}}},
        {"numbers after the fourth are ignored",
         "1 2 3 4 5 6\r\n7 8 9 10 x\r\n",
         {{{1, 2, 3, 4}, {7, 8, 9, 10}}}},
        {"the rest of the line is skipped whatever it holds",
         "1 2 3 4 ;comment, 5\r\n6 7 8 9\r\n",
         {{{1, 2, 3, 4}, {6, 7, 8, 9}}}},
        {"lone CR ends a line", "1 2 3 4\r5 6 7 8\r", {{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"lone LF does not end a line", "1 2 3 4\n5 6 7 8\n9 9 9 9\n", {{{1, 2, 3, 4}}}},
        {"LF before CR", "1 2 3 4\n\r5 6 7 8", {{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"CR CR LF leaves a line end to read",
         "1 2 3 4\r\r\n5 6 7 8",
         {{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"trailing line end: exactly the records",
         "1 2 3 4\r\n5 6 7 8\r\n",
         {{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"no line end after the last record", "1 2 3 4\r\n5 6 7 8", {{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"an empty last line reads a record of zeros",
         "1 2 3 4\r\n\r\n",
         {{{1, 2, 3, 4}, {0, 0, 0, 0}}}},
        {"trailing blanks read a record of zeros", "1 2 3 4\r\n  ", {{{1, 2, 3, 4}, {0, 0, 0, 0}}}},
        {"only a line end", "\r\n", {{{0, 0, 0, 0}}}},
        {"only blanks", "   ", {{{0, 0, 0, 0}}}},
        {"NUL bytes only", std::string(1000, '\0'), {{{0, 0, 0, 0}}}},
        {"empty file", "", {}},
        {"numbers missing at the end read 0", "1 2", {{{1, 2, 0, 0}}}},
        {"26 ends the data",
         "1 2 3 4\r\n5 6\x1a 7 8\r\n9 9 9 9\r\n",
         {{{1, 2, 3, 4}, {5, 6, 0, 0}}}},
        {"26 ends a number",
         "1 2 3 4\x1a"
         "5 6 7 8",
         {{{1, 2, 3, 4}}}},
        {"26 ends the data inside the skipped rest", "1 2 3 4 5\x1a\r\n6 7 8 9", {{{1, 2, 3, 4}}}},
        {"26 after the last line end", "1 2 3 4\r\n\x1a", {{{1, 2, 3, 4}}}},
        {"26 first: nothing to read",
         "\x1a"
         "1 2 3 4\r\n",
         {}},
        {"a number of exactly 64 characters", digits64 + " 2 3 4\r\n", {{{1e63, 2, 3, 4}}}},
        {"a 65-character number is cut after 64", digits64 + "5 2 3\r\n", {{{1e63, 5, 2, 3}}}},
        {"a 10000-character number is cut into numbers of 64",
         std::string(10000, '7') + "\r\n1 2 3 4\r\n",
         {{{Leading64('7'), Leading64('7'), Leading64('7'), Leading64('7')}, {1, 2, 3, 4}}}},
        {"a 64 KB line of digits",
         std::string(65536, '3') + "\r\n1 2 3 4",
         {{{Leading64('3'), Leading64('3'), Leading64('3'), Leading64('3')}, {1, 2, 3, 4}}}},
        {"a cut that leaves an invalid rest", std::string(64, '1') + "e 2 3\r\n", {{}, 106}},
        {"comma as decimal separator", "1,5 2 3 4\r\n", {{}, 106}},
        {"header words", "time unused az el\r\n1 2 3 4\r\n", {{}, 106}},
        {"exponent without digits", "1e 2 3 4\r\n", {{}, 106}},
        {"exponent beyond the double range", "1e999 2 3 4\r\n", {{}, 106}},
        {"bytes above 127",
         "1 2 3 \xb0"
         "4\r\n",
         {{}, 106}},
        {"a bad second number after good records",
         "1 2 3 4\r\n5 x 7 8\r\n9 9 9 9\r\n",
         {{{1, 2, 3, 4}}, 106}},
    };
    return cases;
}

class TextFileReadTest : public TextFileTest, public ::testing::WithParamInterface<TReadCase> {};

// The sizes 63, 64 and 65 lie around the longest number the reader takes in one piece, so a
// 64-character number ends just after, at and just before the end of a block. Size 1 puts a block
// end between CR and LF.
TEST_P(TextFileReadTest, ReadsTheRecords)
{
    const TReadCase& c = GetParam();
    const std::string path = Write(c.Bytes);
    // Small blocks put every number and line end across a block boundary somewhere.
    for (const std::size_t bufferSize :
         {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(63), std::size_t(64),
          std::size_t(65), TTextFile::kDefaultBufferSize}) {
        // The check below does not stop the loop on failure, so the trace is what tells which of
        // the sizes went wrong.
        SCOPED_TRACE("buffer size " + std::to_string(bufferSize));
        EXPECT_EQ(ReadAll(path, bufferSize), c.Expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, TextFileReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<TReadCase>& info) {
                             // gtest accepts letters, digits and underscores in a parameter name,
                             // so other characters are replaced: "lone CR ends a line" becomes
                             // lone_CR_ends_a_line. The cast matters because isalnum is undefined
                             // for negative char values.
                             std::string name;
                             for (const char ch : std::string(info.param.Name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Shows why trailing blanks yield a record of zeros in the table above: Eof is still false with
// blanks left, and ReadNumber at the end of the data returns 0 without an error. A caller has to
// test Eof to tell that 0 from a real one.
TEST_F(TextFileTest, EofDoesNotSkipBlanks)
{
    TTextFile file(Write("5 \r\n"));
    EXPECT_FALSE(file.Eof());
    EXPECT_EQ(file.ReadNumber(), 5);
    EXPECT_FALSE(file.Eof());  // " \r\n" is left
    file.SkipLine();
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.ReadNumber(), 0);
    EXPECT_TRUE(file.Eof());
}

// Random text over an alphabet that hits every rule; the outcome must not depend on where
// the blocks end.
TEST_F(TextFileTest, BlockBoundariesDoNotChangeTheOutcome)
{
    // The 40 digits make numbers frequent enough for whole records to form. The NUL inside the
    // literal is a wanted character, and the comma after \x1a also ends that escape, which would
    // swallow a following hexadecimal digit.
    static constexpr char kAlphabet[] = "0123456789012345678901234567890123456789"
                                        "..........++--eE     \t\t\0\r\r\r\n\n\x1a,x";
    // A fixed seed makes a failing round come back on the next run with the same standard library.
    std::mt19937 random(20050612);
    // sizeof counts the terminating NUL, so the last wanted index is sizeof - 2. Going one further
    // would pick the terminator and make NUL more frequent.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::uniform_int_distribution<int> length(0, 400);
    // Count the rounds of both kinds, so the comparison cannot pass on inputs that all fail at
    // once or hold no record at all.
    int withRecords = 0, withErrors = 0;
    // In a third of the rounds a run of 64 to 133 nines goes into the middle of the text: round 0
    // inserts 64, round 69 inserts 64 + 69 = 133. The run can join digits on both sides and grow
    // longer still.
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const int n = length(random);
        for (int i = 0; i < n; ++i)
            bytes += kAlphabet[pick(random)];
        // Long digit runs too, so the cut after 64 meets block ends.
        if (round % 3 == 0)
            bytes.insert(bytes.size() / 2, std::string(64 + round % 70, '9'));
        const std::string path = Write(bytes);
        // Serves as the yardstick for the small blocks. The test does not work out what the right
        // records are; that is the job of the table in ReadCases.
        const TOutcome reference = ReadAll(path, TTextFile::kDefaultBufferSize);
        withRecords += !reference.Records.empty();
        withErrors += reference.Error != 0;
        EXPECT_TRUE(reference.Error == 0 || reference.Error == 106) << reference;
        // Each record has to use up at least one byte. A reader that returned records of zeros
        // without moving on would exceed this bound.
        EXPECT_LE(reference.Records.size(), bytes.size());
        // ASSERT ends the test at the first difference, and the message names the round and block
        // size needed to repeat it.
        for (const std::size_t bufferSize : {1, 2, 3, 7, 64, 65})
            ASSERT_EQ(ReadAll(path, bufferSize), reference)
                << "round " << round << ", buffer size " << bufferSize;
    }
    // The alphabet gives both kinds of outcome.
    EXPECT_GT(withRecords, 10);
    EXPECT_GT(withErrors, 10);
}

TEST_F(TextFileTest, RandomBytesEndWithInvalidNumericInput)
{
    std::mt19937 random(38515);
    std::string bytes(200000, '\0');
    for (char& c : bytes)
        c = char(random());
    // Byte 26 ends the data without an error, and about 780 of the 200000 random bytes would have
    // this value. With them gone, the reading has to run into an invalid number.
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\x1a'), bytes.end());
    const TOutcome outcome = ReadAll(Write(bytes), TTextFile::kDefaultBufferSize);
    EXPECT_EQ(outcome.Error, 106);
}

TEST_F(TextFileTest, OpenErrorsCarryTheirCodes)
{
    const std::string file = Write("1 2 3 4\r\n");
    const std::string loop = (FDir / "loop.CRD").string();
    // A link that points to itself: the system gives up following it with ELOOP, which stands for
    // the errors that have no code of their own.
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);

    // For this path and the next the system reports the same ENOENT. The reader has to tell a
    // missing file in an existing directory from a missing directory and give different codes.
    EXPECT_EQ(OpenErrorOf((FDir / "missing.CRD").string()), EInOutError::kFileNotFound);
    EXPECT_EQ(OpenErrorOf((FDir / "no-dir" / "x.CRD").string()), EInOutError::kPathNotFound);
    EXPECT_EQ(OpenErrorOf(file + "/x.CRD"), EInOutError::kPathNotFound);  // a file as directory
    EXPECT_EQ(OpenErrorOf(FDir.string()), EInOutError::kAccessDenied);    // a directory
    EXPECT_EQ(OpenErrorOf(loop), ELOOP);                                  // any other: its own
    // Such a code is passed on unchanged and its text is just the number. The std::string on the
    // right makes the comparison go by text.
    EXPECT_EQ(EInOutError(ELOOP).what(), "I/O error " + std::to_string(ELOOP));
}

TEST_F(TextFileTest, ErrorTexts)
{
    // The stated return type copies the message while the exception still exists; a deduced
    // pointer could outlive the text it points to. An empty result means that no error came.
    const auto textOf = [](const std::string& path) -> std::string {
        try {
            TTextFile file(path);
            // Reads numbers, not records, so "1 2,5" gives 1 and then fails on "2,5" without
            // needing four values.
            while (!file.Eof())
                file.ReadNumber();
        } catch (const EInOutError& error) {
            return error.what();
        }
        return "";
    };
    EXPECT_EQ(textOf((FDir / "missing.CRD").string()), "File not found");
    EXPECT_EQ(textOf((FDir / "no-dir" / "x.CRD").string()), "Invalid filename");
    EXPECT_EQ(textOf(FDir.string()), "File access denied");
    EXPECT_EQ(textOf(Write("1 2,5")), "Invalid numeric input");
}

TEST_F(TextFileTest, UnreadableFileIsAccessDenied)
{
    // Root reads any file whatever its mode, so there is nothing to check then.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: a mode of 000 does not stop reading";
    const std::string path = Write("1 2 3 4\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(OpenErrorOf(path), EInOutError::kAccessDenied);
}

TEST_F(TextFileTest, TooManyOpenFiles)
{
    const std::string path = Write("1 2 3 4\r\n");
    // Opened before the limit is lowered; the copies made from it below use up descriptors without
    // opening further files.
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    std::vector<int> held{first};
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // At most 256 keeps the filling loop short. Just the soft limit changes: an unprivileged
    // process may raise it again up to the hard limit but could not raise a lowered hard limit.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // dup fails once the table is full, which ends the loop and leaves no descriptor for the open
    // under test.
    for (int fd; (fd = ::dup(first)) >= 0;)
        held.push_back(fd);
    // The code is kept and checked last. The descriptors and the old limit come back first,
    // because the limit holds for the whole process and the rest of the test run needs to open
    // files.
    const int code = OpenErrorOf(path);
    for (const int fd : held)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(code, EInOutError::kTooManyOpenFiles);
}

// Covers the three ways out: a refusal in the constructor, an error in mid-file and a normal end.
// The first is the delicate one, since a constructor that throws does not get its own object's
// destructor run, so the descriptor has to be released by other means.
TEST_F(TextFileTest, ClosesTheFileOnEveryPath)
{
    const int before = OpenDescriptorCount();
    OpenErrorOf(FDir.string());  // opened, then refused as a directory
    ReadAll(Write("1 2 3 4\r\n5 x"), TTextFile::kDefaultBufferSize);
    ReadAll(Write("1 2 3 4\r\n"), TTextFile::kDefaultBufferSize);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(TextFileTest, ReadsAReadOnlyFileAndLeavesItUnchanged)
{
    const std::string bytes = "1 2 3 4\r\n5 6 7 8\r\n";
    const std::string path = Write(bytes);
    // Without write permission, a reader that asked for more than read access would fail to open
    // the file, unless the tests run as root.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const auto modeBefore = fs::status(path).permissions();
    const auto timeBefore = fs::last_write_time(path);

    EXPECT_EQ(ReadAll(path, TTextFile::kDefaultBufferSize).Records.size(), 2u);

    EXPECT_EQ(fs::last_write_time(path), timeBefore);
    EXPECT_EQ(fs::status(path).permissions(), modeBefore);
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    EXPECT_EQ(contents.str(), bytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Files that are no regular files, and files that other programs write or cut

namespace {

TEST_F(TextFileTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading normally blocks until a writer appears. A reader that did so
    // would hang here instead of failing a check.
    const std::string fifo = (FDir / "fifo.CRD").string();
    SpecialFiles::MakeFifo(fifo);
    const SpecialFiles::TFifoWithWriter written((FDir / "written.CRD").string());
    // open() cannot open a socket at all, whereas a FIFO can be opened and has to be recognised by
    // its type. Both are expected to end in the same code.
    const std::string socket = (FDir / "socket.CRD").string();
    SpecialFiles::MakeSocket(socket);
    std::vector<std::string> paths = {fifo, (FDir / "written.CRD").string(), socket};
    for (const std::string& device : SpecialFiles::EndlessDevices())
        paths.push_back(device);
    for (const std::string& path : paths)
        EXPECT_EQ(OpenErrorOf(path), EInOutError::kAccessDenied) << path;
}

// Writes `records` records to `path` and opens it with a small buffer; the caller reads on.
std::string ManyRecords(int records)
{
    // Record i carries the time i, so the last time read tells how far a reading came: 9 means ten
    // records. Lines are 13 to 17 bytes long up to record 99999, which makes 20000 records about
    // 329 kB.
    std::string bytes;
    for (int i = 0; i < records; ++i)
        bytes += std::to_string(i) + " 0 3.0 0.8\r\n";
    return bytes;
}

// Reads records until the file's end or an error; returns the time of the last one read in
// whole and the error's code.
std::pair<double, int> ReadOn(TTextFile& file)
{
    CoordFile::TCoordRecord record;
    // Stays -1 if the first read already fails. It is set after ReadRecord has returned true, so a
    // record broken off by an error does not count.
    double last = -1;
    try {
        while (CoordFile::ReadRecord(file, record))
            last = record.Seconds;
    } catch (const EInOutError& error) {
        return {last, error.ErrorCode()};
    }
    return {last, 0};
}

TEST_F(TextFileTest, AFileThatAWriterHoldsOpenIsASharingViolation)
{
    const std::string path = Write("0 0 3.0 0.8\r\n");
    // The first promise holds the reader back until the handle is open, the second keeps the
    // handle open until the reading is over. Without them the two threads could miss each other
    // and the file would simply be read.
    std::promise<void> opened, done;
    std::thread writer([&] {
        const int handle = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        opened.set_value();
        done.get_future().wait();
        ::close(handle);
    });
    opened.get_future().wait();
    const TOutcome whileWritten = ReadAll(path, TTextFile::kDefaultBufferSize);
    done.set_value();
    // The handle is closed once the thread has ended, so the last check of this test finds no
    // writer. Joining also has to come before the promises and the path go out of scope.
    writer.join();
    // The record list is empty because the refusal comes at the open, before anything is read,
    // although the writer has not changed a byte.
    EXPECT_EQ(whileWritten, (TOutcome{{}, EInOutError::kSharingViolation}));
    EXPECT_EQ(EInOutError(EInOutError::kSharingViolation).what(), std::string("I/O error 32"));
    EXPECT_EQ(ReadAll(path, TTextFile::kDefaultBufferSize).Records.size(), 1u);  // writer gone
}

// Another program opens the file for writing, or cuts it, while it is read: the reading ends
// with the sharing error after the records before, and the other program waits only until the
// next block, not the system's lease-break time.
struct TInterruptionCase {
    const char* Name;
    // Runs in a thread of its own and is expected to block inside the system call until the reader
    // gives way.
    std::function<void(const std::string& path)> Interrupt;
};

class TextFileInterruptionTest : public TextFileTest,
                                 public ::testing::WithParamInterface<TInterruptionCase> {};

TEST_P(TextFileInterruptionTest, EndsWithTheSharingErrorAndLetsTheWriterGoOn)
{
    constexpr int kRecords = 20000;
    const std::string path = Write(ManyRecords(kRecords));
    // The 4096-byte blocks are small against the file's 329 kB, so many blocks are still to come
    // when the writer steps in and the reader has an early chance to notice it.
    TTextFile file(path, 4096);
    CoordFile::TCoordRecord record;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(CoordFile::ReadRecord(file, record));

    // Atomic because the test looks at it while the writer is running. The duration below needs no
    // such care: the writer sets it and the test reads it after join.
    std::atomic<bool> finished = false;
    std::chrono::steady_clock::duration waited{};
    std::thread writer([&] {
        const auto start = std::chrono::steady_clock::now();
        GetParam().Interrupt(path);
        waited = std::chrono::steady_clock::now() - start;
        finished = true;
    });
    // The writer now waits for the lease; the reading goes on until it sees that.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // EXPECT, not ASSERT: leaving the function here would destroy a thread that has not been
    // joined, and that terminates the program.
    EXPECT_FALSE(finished) << "the writer did not wait for the reader's lease";
    // The reading has to come before the join, since it is what notices the writer and lets it go
    // on. The file object still exists at the join, so the writer must be released by the error
    // itself and not by the destructor.
    const auto [last, error] = ReadOn(file);
    writer.join();
    EXPECT_EQ(error, EInOutError::kSharingViolation);
    // The records before were read, in order, and the reading stopped long before the end.
    EXPECT_GE(last, 9);
    // The first 4096 bytes hold the records 0 to 279 in whole, so a reader that stops at a
    // following block ends far below this bound.
    EXPECT_LT(last, kRecords - 1000);
    // Linux by default lets a lease holder keep a writer waiting for 45 seconds, so a wait under 5
    // shows that the reader gave way by itself.
    EXPECT_LT(waited, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Writers, TextFileInterruptionTest,
                         ::testing::Values(TInterruptionCase{"opensForWriting",
                                                             [](const std::string& path) {
                                                                 const int handle =
                                                                     ::open(path.c_str(),
                                                                            O_WRONLY | O_CLOEXEC);
                                                                 if (handle >= 0)
                                                                     ::close(handle);
                                                             }},
                                           TInterruptionCase{"truncates",
                                                             [](const std::string& path) {
                                                                 (void)::truncate(path.c_str(),
                                                                                  100);
                                                             }}),
                         [](const ::testing::TestParamInfo<TInterruptionCase>& info) {
                             return std::string(info.param.Name);
                         });

// A reader that cannot keep writers out (no lease: not the file's owner) watches the file:
// whatever changes its data, size or modification time between the open and the end of the
// reading ends it with the sharing error after the records before; a change of its mode alone
// does not.
struct TChangeCase {
    const char* Name;
    // Runs in the test's own thread between two records and is finished before the reading goes
    // on. With the lock switched on, a change that opens the file for writing would wait for a
    // reader that cannot proceed.
    std::function<void(const std::string& path)> Change;
    int Error;  // what the reading ends with
};

class TextFileWithoutLeaseTest : public TextFileTest {
protected:
    void SetUp() override
    {
        TextFileTest::SetUp();
        // Has to be set before the test opens its file. The setting is not tied to one object, so
        // TearDown turns it on again for the tests that follow.
        TReadOnlyFile::SetWriterLockForTests(false);
    }
    void TearDown() override
    {
        TReadOnlyFile::SetWriterLockForTests(true);
        TextFileTest::TearDown();
    }
};

class TextFileWatchTest : public TextFileWithoutLeaseTest,
                          public ::testing::WithParamInterface<TChangeCase> {};

TEST_P(TextFileWatchTest, AChangeWhileReadingIsASharingViolation)
{
    constexpr int kRecords = 20000;
    const std::string path = Write(ManyRecords(kRecords));
    TTextFile file(path, 4096);
    CoordFile::TCoordRecord record;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(CoordFile::ReadRecord(file, record));
    // The file is open and ten records are read, so the change falls between the open and the end,
    // with most of the data still unread.
    GetParam().Change(path);
    const auto [last, error] = ReadOn(file);
    EXPECT_EQ(error, GetParam().Error);
    EXPECT_GE(last, 9);
    // With an error the reading must stop early; without one it must reach the last record, number
    // 19999, which shows that a mere change of mode costs no data.
    if (error != 0)
        EXPECT_LT(last, kRecords - 1000);  // stopped at the next block
    else
        EXPECT_EQ(last, kRecords - 1);
}

// Opens, appends and closes in one statement, so the handle does not stay open between two calls.
void AppendTo(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TextFileWatchTest,
    ::testing::Values(
        TChangeCase{"appends", [](const std::string& path) { AppendTo(path, "1 0 3.0 0.8\r\n"); },
                    EInOutError::kSharingViolation},
        TChangeCase{"truncates",
                    [](const std::string& path) { (void)::truncate(path.c_str(), 100); },
                    EInOutError::kSharingViolation},
        TChangeCase{"rewritesInPlace",  // the same size and bytes, the time put back: the
                                        // watch alone sees it
                    [](const std::string& path) {
                        // Keeps the times so that they can be put back after the write. The byte
                        // written is the "0" that record 0 already starts with, so size, contents
                        // and modification time end up as before.
                        struct stat before {};
                        (void)::stat(path.c_str(), &before);
                        const int handle = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                        (void)::pwrite(handle, "0", 1, 0);
                        // Restored after the write, which would otherwise set a new modification
                        // time. The inode's change time cannot be put back this way, but a chmod
                        // moves it too, so it does not tell this case from the mode-only one.
                        const timespec times[2] = {before.st_atim, before.st_mtim};
                        (void)::futimens(handle, times);
                        ::close(handle);
                    },
                    EInOutError::kSharingViolation},
        TChangeCase{"touches",
                    [](const std::string& path) {
                        // UTIME_OMIT leaves the access time alone; the modification time becomes a
                        // fixed moment that differs from that of a file just written.
                        const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
                        (void)::utimensat(AT_FDCWD, path.c_str(), times, 0);
                    },
                    EInOutError::kSharingViolation},
        TChangeCase{"changesTheModeOnly",
                    [](const std::string& path) { (void)::chmod(path.c_str(), 0600); }, 0}),
    [](const ::testing::TestParamInfo<TChangeCase>& info) { return std::string(info.param.Name); });

// A recorder that goes on appending while the file is read never lets the reading succeed.
TEST_F(TextFileWithoutLeaseTest, AFileThatGrowsWhileReadIsASharingViolation)
{
    // Large enough that even an optimised reader is still at it while the recorder appends.
    const std::string path = Write(ManyRecords(200000));
    std::atomic<bool> stop = false;
    // Makes sure that at least one append is done before the reading starts. A promise can be
    // fulfilled once, a second set_value would throw, hence the test for the first round in the
    // loop.
    std::promise<void> started;
    std::thread recorder([&] {
        for (int i = 0; !stop; ++i) {
            AppendTo(path, std::to_string(200000 + i) + " 0 3.0 0.8\r\n");
            if (i == 0)
                started.set_value();  // the recorder is writing: the read starts now
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    started.get_future().wait();
    // The file starts at about 3.5 MB, some 850 blocks of this size. Just the error is checked
    // afterwards, since the number of records read by then depends on timing.
    const TOutcome outcome = ReadAll(path, 4096);
    // The recorder has to be stopped and joined before the check, as it uses the local variables
    // by reference.
    stop = true;
    recorder.join();
    EXPECT_EQ(outcome.Error, EInOutError::kSharingViolation);
}

TEST_F(TextFileTest, AFileCutWhileItIsReadIsAReadFault)
{
    // Where there is no lease to keep writers out, a cut shows at the file's end: below what
    // was read, or short of the size the file had when it was opened.
    const std::string bytes = ManyRecords(2000);  // about 30 kB
    // The text is 30890 bytes long. The cut to 100 lies below the 4096 bytes already read; the cut
    // to 29890 lets the reading go on and then ends it 1000 bytes short of the size at the open.
    for (const std::size_t cutTo : {std::size_t(100), bytes.size() - 1000}) {
        const std::string path = Write(bytes);
        // Allowing writers means that the truncate below, made by the same thread, does not wait
        // for this very reader.
        TReadOnlyFile file(path, TReadOnlyFile::TWriters::Allowed);
        char block[4096];
        ASSERT_EQ(file.Read(block, sizeof block), sizeof block);
        ASSERT_EQ(::truncate(path.c_str(), off_t(cutTo)), 0);
        int code = 0;
        try {
            // A reader that took the cut for a normal end would return 0 here, leave the code at 0
            // and fail the check.
            while (file.Read(block, sizeof block) > 0) {}
        } catch (const EInOutError& error) {
            code = error.ErrorCode();
        }
        EXPECT_EQ(code, EInOutError::kReadFault) << "cut to " << cutTo;
        EXPECT_EQ(EInOutError(EInOutError::kReadFault).what(), std::string("I/O error 30"));
    }
}

}  // namespace
