// SPDX-License-Identifier: GPL-3.0-or-later
// A program's command line as one table of options: the parser, the option list of --help and
// the OPTIONS section of the manual page all come from it, so a new option is one row. Also
// the checked readers of numbers and words that the options share.
//
// CLI11 (2.1) dispatches the options to their rows, collects the operands and lays out the
// help. What it lacks of GNU's rules is done here before it: abbreviated long options (it has
// none), "--name=" with an empty value (it takes the next argument), "--" as the value of an
// option, and --help ending the reading where it stands.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace VarnTrack {

// Stores an option's value; false, with `reason` saying what is wrong with it (the text after
// "option '--name' "), for a value the option does not take. A flag is given "".
using TApplyOption = std::function<bool(const std::string& value, std::string& reason)>;

struct TOptionRow {
    std::string Long;       // "--ini"
    std::string Short;      // "-j", or empty
    std::string ValueName;  // what its value is ("FILE"); empty for a flag
    std::string Help;       // --help's description, its lines broken by "\n"
    std::string Manual;     // the manual's paragraph, troff
    TApplyOption Apply;
    bool EndsReading = false;  // --help, --version: what follows is not read
};

// What a command line held besides the options' values.
struct TParsedLine {
    std::vector<std::string> Operands;
    std::vector<std::string> Given;  // the long names of the options given, in their order
};

// The rows every program has: "-h, --help" and "--version", which end the reading and call
// `chosen`.
TOptionRow HelpRow(std::function<void()> chosen);
TOptionRow VersionRow(const std::string& program, std::function<void()> chosen);

class TOptionTable {
public:
    TOptionTable(std::string program, std::vector<TOptionRow> rows);

    // Reads `args` (after the program's name) by GNU's rules: options anywhere before "--",
    // a long option by any unambiguous abbreviation, its value as the next argument or after
    // "=" ("--ini=FILE"), a short option's value joined or next ("-j4", "-j 4"), a lone "-" an
    // operand. Applies the options in their order; an option that ends the reading ends it
    // there. False, with `error` a line that names the offending argument, for an unknown or
    // ambiguous option, a value missing, given to a flag or refused by the option.
    bool Parse(const std::vector<std::string>& args, TParsedLine& parsed, std::string& error) const;

    // The option list of --help: each option and its value, then its description from column 23.
    std::string HelpList() const;
    // The manual's option list: one ".TP" paragraph per option.
    std::string ManualList() const;
    // The line after a usage error's own.
    std::string TryHelp() const;

private:
    std::string FProgram;
    std::vector<TOptionRow> FRows;
};

// `text` in single quotes, as messages show an argument: 'text'.
std::string Quoted(std::string_view text);

// What --version prints: "PROGRAM VERSION" and the licence, as GNU programs print them.
std::string VersionText(const std::string& program, const std::string& version);

// Checked readers of option values, each false with `reason` as TApplyOption's.

// A finite number, the whole of `text`; a leading "+" is taken as the files' readers take it.
bool ParseNumberOption(const std::string& text, double& value, std::string& reason);
// A number from `lowest` to `highest` (above `lowest` when `aboveLowest`); `range` says which
// in the message ("lie within 0 to 100 percent").
bool ParseNumberIn(const std::string& text, double lowest, double highest, bool aboveLowest,
                   const char* range, double& value, std::string& reason);
// A whole number from `lowest` to `highest` (a leading "+" taken); `what` names it in the
// message ("needs a whole number of threads above 0").
bool ParseWholeIn(const std::string& text, long long lowest, long long highest, const char* what,
                  long long& value, std::string& reason);

// One of the words an option takes, with what it stands for.
template <class T>
struct TWord {
    std::string_view Text;
    T Value;
};

std::string WordsText(const std::vector<std::string_view>& words);  // "none, radio or optical"

template <class T, std::size_t N>
bool ParseWord(const std::string& text, const TWord<T> (&words)[N], T& value, std::string& reason)
{
    std::vector<std::string_view> texts;
    for (const TWord<T>& word : words) {
        if (text == word.Text) {
            value = word.Value;
            return true;
        }
        texts.push_back(word.Text);
    }
    reason = "takes " + WordsText(texts) + ", not " + Quoted(text);
    return false;
}

}  // namespace VarnTrack
