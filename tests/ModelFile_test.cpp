// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model's file: a fit written and read back to the last bit, the values that
// each note applies, and the errors with their lines.
#include "pointing/ModelFile.h"

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Errors.h"

namespace {

namespace fs = std::filesystem;
using namespace VarnTrack;

// Takes a pointing model through its CSV file and back, and checks which texts are refused. Fit
// and Utc supply the input of the round trip: the fit becomes a TModelFile, then text, then a file
// from Write, and what ReadModelFile returns is compared with what was written. The other tests
// start from text written by hand; ErrorOf turns a refused one into its message. Bad content is
// reported as EModelFileError, a path that cannot be read as EInOutError.
class ModelFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so it needs a writable buffer, which then holds the
        // directory's name.
        std::string pattern = (fs::temp_directory_path() / "varn-model-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override { fs::remove_all(FDir); }

    std::string Write(const std::string& text)
    {
        const std::string path = (FDir / "model.csv").string();
        // Binary mode keeps the CR LF ends that one test writes. The temporary stream closes here,
        // before the path is handed to the reader.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The error's text after the path; empty when the file reads.
    std::string ErrorOf(const std::string& text)
    {
        const std::string path = Write(text);
        try {
            // Exceptions of other types are not caught below, so they fail the test instead of
            // passing for a format error.
            ReadModelFile(path);
        } catch (const EModelFileError& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, so 0 means that the
            // message begins with the path.
            EXPECT_EQ(what.rfind(path, 0), 0u) << what;
            return what.substr(path.size());
        }
        return "";
    }

    fs::path FDir;
};

TDateTime Utc(int year, int month, int day, int hour, int minute, int second)
{
    TDateTime date = 0;
    // The check is not a fatal one, because ASSERT macros need a function that returns void.
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    // A TDateTime counts days, so the time is added as a fraction: 06:00:00 is 21600 / 86400 =
    // 0.25.
    return date + (hour * 3600 + minute * 60 + second) / 86400.0;
}

TModelFit Fit()
{
    TModelFit fit;
    // Leaves Status at its default, under which the value is applied, as the round trip checks for
    // IA.
    const auto fitted = [](TTerm term, double value, double sigma) {
        TTermResult result;
        result.Term = term;
        result.Value = value;
        result.Sigma = sigma;
        return result;
    };
    TTermResult confused, noData, notSignificant;
    confused.Term = TTerm::NPAE;
    confused.Status = TTermStatus::Confused;
    noData.Term = TTerm::AN;
    noData.Status = TTermStatus::NoData;
    confused.ConfusedWith = {TTerm::CA};
    notSignificant.Term = TTerm::HECE3;
    notSignificant.Status = TTermStatus::NotSignificant;
    // The mix covers each form a row can take here: long fractions, a negative value, a tiny one
    // without a sigma, and the three statuses that apply 0. AW is left out on purpose for the
    // check of an absent term.
    fit.Terms = {
        fitted(TTerm::IA, 29.843812345678901, 0.32551234567),
        fitted(TTerm::IE, -20.0096, 0.0564),
        fitted(TTerm::CA, 1e-17, std::nan("")),  // a sigma the fit could not give
        confused,
        noData,
        fitted(TTerm::TF, 25.012999999999998, 0.0716),
        fitted(TTerm::HASA, -3.1000000000000001, 0.25),
        fitted(TTerm::HESE2, 12.345678901234567, 0.5),
        notSignificant,
    };
    return fit;
}

TEST_F(ModelFileTest, AFitWrittenReadsBackToTheLastBit)
{
    const TModelFit fit = Fit();
    const TModelOrigin origin{55.75, 37.62, 150.5, Utc(2005, 6, 12, 6, 0, 0),
                              Utc(2005, 6, 14, 16, 0, 59)};
    const TModelFile written =
        ModelFileOfFit(fit, "Sun precise (ERFA, IAU 2006/2000A), air radio", origin);
    const std::string text = FormatModelFile(written);
    // The first "IA," begins the first row, so this compares the two comment lines and the column
    // header exactly.
    EXPECT_EQ(text.substr(0, text.find("IA,")),
              "# Sun precise (ERFA, IAU 2006/2000A), air radio\n"
              "# station lat 55.75, lon 37.62, height 150.5 m; records 2005-06-12T06:00:00Z to "
              "2005-06-14T16:00:59Z\n"
              "term,value_arcsec,sigma_arcsec,note\n");
    // The leading line end ties the match to the start of a row.
    EXPECT_NE(text.find("\nNPAE,0,,not determined: confused with CA\n"), std::string::npos);
    EXPECT_NE(text.find("\nAN,0,,not determined: no data\n"), std::string::npos);
    // The value given as -3.1000000000000001 is the same double as -3.1, and the short form is
    // what gets written.
    EXPECT_NE(
        text.find("\nHASA,-3.1,0.25,\nHESE2,12.345678901234567,0.5,\nHECE3,0,,not significant\n"),
        std::string::npos)
        << text;

    const TModelFile read = ReadModelFile(Write(text));
    EXPECT_EQ(read.SunAndAir, written.SunAndAir);
    ASSERT_TRUE(read.Origin.has_value());
    EXPECT_EQ(read.Origin->Latitude, 55.75);
    EXPECT_EQ(read.Origin->Longitude, 37.62);
    EXPECT_EQ(read.Origin->Height, 150.5);
    // The text has whole seconds, while a day fraction is a rounded double, so the times may
    // differ by up to a millisecond.
    EXPECT_NEAR(read.Origin->FirstUtc, origin.FirstUtc, 1e-3 / 86400);
    EXPECT_NEAR(read.Origin->LastUtc, origin.LastUtc, 1e-3 / 86400);
    // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(read.Terms.size(), fit.Terms.size());
    for (std::size_t i = 0; i < fit.Terms.size(); ++i) {
        EXPECT_EQ(read.Terms[i].Term, fit.Terms[i].Term);
        EXPECT_EQ(read.Terms[i].Status, fit.Terms[i].Status);
        // Compares the bits, which also tells -0 from 0, where == would not.
        EXPECT_EQ(std::memcmp(&read.Terms[i].Value, &written.Terms[i].Value, sizeof(double)), 0)
            << TermName(fit.Terms[i].Term);
        // NaN is unequal even to itself, so a sigma that is absent on both sides needs the second
        // test.
        EXPECT_TRUE(read.Terms[i].Sigma == written.Terms[i].Sigma ||
                    (std::isnan(read.Terms[i].Sigma) && std::isnan(written.Terms[i].Sigma)));
    }
    // The applied values: the fit's own, 0 for the terms it could not determine or left out.
    const std::array<double, kTermCount> applied = read.AppliedValues();
    EXPECT_EQ(applied[std::size_t(TTerm::IA)], 29.843812345678901);
    EXPECT_EQ(applied[std::size_t(TTerm::NPAE)], 0);
    EXPECT_EQ(applied[std::size_t(TTerm::AW)], 0);
    EXPECT_EQ(applied[std::size_t(TTerm::TF)], 25.012999999999998);
    EXPECT_EQ(applied[std::size_t(TTerm::HASA)], -3.1000000000000001);
    EXPECT_EQ(applied[std::size_t(TTerm::HESE2)], 12.345678901234567);
    EXPECT_EQ(applied[std::size_t(TTerm::HECE3)], 0);
    // Writing the model again must give the same text, which also covers the notes and the times
    // as printed.
    EXPECT_EQ(FormatModelFile(read), text);
}

// The notes: fixed applies its value; not determined and not significant apply 0, whatever
// value is written; the fit's count line after the header and blank lines are skipped.
TEST_F(ModelFileTest, EachNoteAppliesItsValue)
{
    // AN and AW carry values other than 0 on purpose, to show that the note decides and not the
    // number.
    const TModelFile model = ReadModelFile(
        Write("term,value_arcsec,sigma_arcsec,note\r\n"
              "IA,12.5,0.1,\r\n"
              "TF,7,,fixed\r\n"
              "\r\n"
              "AN,3,1,not determined: confused with IE\r\n"
              "AW,4,0.5,not significant\r\n"
              "# records 21600, used 21597, rejected 3, left out 0; rms before 24.6862, after "
              "0.9971 arcsec\r\n"));
    EXPECT_EQ(model.SunAndAir, "");
    EXPECT_FALSE(model.Origin.has_value());
    ASSERT_EQ(model.Terms.size(), 4u);
    // Terms keeps the order of the rows, so index 1 is TF and index 3 is AW, unlike the applied
    // values, which are indexed by TTerm.
    EXPECT_EQ(model.Terms[1].Status, TTermStatus::Fixed);
    EXPECT_EQ(model.Terms[3].Status, TTermStatus::NotSignificant);
    const std::array<double, kTermCount> applied = model.AppliedValues();
    // Entries after the seventh are zero-initialized and stand for the harmonics. The 3 of AN and
    // the 4 of AW have become 0, while the fixed TF keeps its 7.
    const std::array<double, kTermCount> expected{12.5, 0, 0, 0, 0, 0, 7};  // IA .. TF
    EXPECT_EQ(applied, expected);
}

TEST_F(ModelFileTest, ErrorsNameTheLine)
{
    const std::string head = "# Sun precise\n# station lat 55.75, lon 37.62, height 150 m; records "
                             "2005-06-12T06:00:00Z to 2005-06-12T08:00:00Z\n"
                             "term,value_arcsec,sigma_arcsec,note\n";
    const struct {
        std::string Text;
        std::string Error;
    } cases[] = {
        {head + "IA,1,0.1,\nXA,1,0.1,\n", ":5: unknown term \"XA\""},
        {head + "IA,1,0.1,\nIE,2,,\nIA,3,,\n", ":6: term IA given twice (line 4)"},
        {head + "IA,1.5x,0.1,\n", ":4: value '1.5x' is not a number"},
        {head + "IA,nan,0.1,\n", ":4: value 'nan' is not a number"},
        {head + "IA,1,-0.1,\n", ":4: sigma '-0.1' is not a number of 0 or more"},
        {head + "IA,1,0.1\n", ":4: 4 fields term,value_arcsec,sigma_arcsec,note are needed"},
        {head + "IA,1,0.1,estimated\n",
         ":4: note 'estimated' is none of empty, fixed, not determined..., not significant..."},
        {head + ",1,0.1,\n", ":4: no term name"},
        {head + "all,1,0.1,\n", ":4: one term per row, not 'all'"},
        {head + "HASA1,1,0.1,\n",
         ":4: unknown term \"HASA1\" (the first harmonic is written HASA)"},
        {head + "auto,1,0.1,\n", ":4: unknown term \"auto\""},
        {"# Sun\nIA,1,0.1,\n", ":2: the header 'term,value_arcsec,sigma_arcsec,note' is missing"},
        {"# Sun\n# station lat 55.75, lon 37.62\n" + head.substr(head.find("term")),
         ":2: not a station line (station lat X, lon X, height X m; records YYYY-MM-DDThh:mm:ssZ "
         "to YYYY-MM-DDThh:mm:ssZ)"},
        {"# Sun only\n", ": no header 'term,value_arcsec,sigma_arcsec,note': not a model file"},
    };
    // A text that is accepted gives an empty string here, which matches none of the expected
    // errors.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.Text), c.Error) << c.Text;
}

TEST_F(ModelFileTest, AFileThatIsNotThereIsAnInputError)
{
    EXPECT_THROW(ReadModelFile((FDir / "missing.csv").string()), EInOutError);
    // A directory may open and then fail to read; it must not pass for an empty file, whose error
    // would be the missing header.
    EXPECT_THROW(ReadModelFile(FDir.string()), EInOutError);  // a directory
}

}  // namespace
