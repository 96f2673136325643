// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackOptionTable.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>
#include <utility>

namespace VarnTrack {

namespace {

// `text` without a leading "+", which from_chars does not take; a sign after it ("+-1") stays
// and is refused.
std::string_view WithoutPlus(std::string_view text)
{
    // "+5" becomes "5", while a lone "+" stays and is refused later as no number.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    return text;
}

// What CLI11 is given: every option by its long name, its value joined after "=" (so that a
// value such as "--" or "-0.5" is never taken for an option) or, when empty, as the next
// argument (CLI11 would take "--name=" to want the next argument).
void AddCanonical(const TOptionRow& row, const std::string* value, std::vector<std::string>& line)
{
    // A null value marks a flag; an empty string is a value that was given and is empty, which
    // must still reach the option.
    if (!value)
        line.push_back(row.Long);
    else if (value->empty())
        line.insert(line.end(), {row.Long, ""});
    else
        line.push_back(row.Long + "=" + *value);
}

// --help's names of an option, "-j, --jobs N", and its value.
class THelpFormatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* option, bool) const override
    {
        std::string names;
        for (const std::string& name : option->get_snames())
            names += "-" + name + ", ";
        for (const std::string& name : option->get_lnames())
            names += "--" + name + ", ";
        // Each name was added with ", " after it, so the last two characters are cut.
        return names.substr(0, names.size() - 2);
    }
    std::string make_option_opts(const CLI::Option* option) const override
    {
        return option->get_type_size() == 0 ? std::string() : " " + option->get_type_name();
    }
};

constexpr std::size_t kHelpColumn = 22;  // where the descriptions start, counted from 0
constexpr const char* kEndOfOptions = "end of options: every argument after it is a FILE";

// The CLI11 application that reads the options of `rows`: `apply` is called for each option in
// the order of the arguments, `operands` receives the rest.
std::unique_ptr<CLI::App>
MakeApp(const std::vector<TOptionRow>& rows,
        const std::function<void(const TOptionRow&, const std::string&)>& apply,
        std::vector<std::string>& operands)
{
    auto app = std::make_unique<CLI::App>();
    // Called without a name, this removes CLI11's built-in help option, which would otherwise
    // clash with a --help row of the table.
    app->set_help_flag();
    app->allow_extras();
    // The callbacks below keep a reference to the row, so `rows` must stay alive and unchanged as
    // long as the application is used. `apply` is copied into each of them.
    for (const TOptionRow& row : rows) {
        const std::string names = row.Short.empty() ? row.Long : row.Short + "," + row.Long;
        CLI::Option* option = nullptr;
        if (row.ValueName.empty()) {
            option = app->add_flag_callback(
                names, [apply, &row] { apply(row, ""); }, row.Help);
        } else {
            option = app->add_option(
                names,
                [apply, &row](const CLI::results_t& values) {
                    // A refusal leaves by an exception from `apply`; the true returned below only
                    // tells CLI11 that the values were converted.
                    for (const std::string& value : values)
                        apply(row, value);
                    return true;
                },
                row.Help);
            option->type_name(row.ValueName)->expected(1);
        }
        // CLI11 would otherwise hold the callbacks back until the whole line is read and run them
        // in the order of declaration. Triggered at once, they run in the order of the arguments,
        // and a repeated option is applied each time.
        option->trigger_on_parse();
    }
    // The operands are written through this reference while parsing, so the vector must outlive
    // the application.
    app->add_option("FILE", operands);
    return app;
}

// Troff for plain text: the minus signs of options and numbers as minus signs.
std::string Troff(std::string_view text)
{
    // For example, "--jobs" becomes "\-\-jobs".
    std::string troff;
    for (const char c : text) {
        if (c == '-' || c == '\\')
            troff += '\\';
        troff += c;
    }
    return troff;
}

}  // namespace

TOptionTable::TOptionTable(std::string program, std::vector<TOptionRow> rows)
    : FProgram(std::move(program)),
      FRows(std::move(rows))
{
}

namespace {

// The option that `arg` ("--name" or "--name=VALUE") names, by its name or the one name it
// begins; null, with `error`, for none or several.
const TOptionRow* FindLongOption(const std::vector<TOptionRow>& rows, const std::string& arg,
                                 std::string& error)
{
    // Everything before the first "=" is the name; without one, substr takes the whole argument.
    const std::string name = arg.substr(0, arg.find('='));
    std::vector<const TOptionRow*> candidates;
    for (const TOptionRow& row : rows) {
        // An exact name wins at once, even if it also begins a longer one, so an option whose name
        // is a prefix of another can still be given.
        if (row.Long == name)
            return &row;
        if (row.Long.starts_with(name))
            candidates.push_back(&row);
    }
    if (candidates.size() == 1)
        return candidates.front();
    if (candidates.empty()) {
        error = "unknown option " + Quoted(arg);
    } else {
        error = "option " + Quoted(arg) + " is ambiguous; possibilities:";
        for (const TOptionRow* row : candidates)
            error += " " + Quoted(row->Long);
    }
    return nullptr;
}

const TOptionRow* FindShortOption(const std::vector<TOptionRow>& rows, char letter)
{
    // A row without a short name has an empty Short, which the size test passes over.
    for (const TOptionRow& row : rows)
        if (row.Short.size() == 2 && row.Short[1] == letter)
            return &row;
    return nullptr;
}

// Reads `args` by GNU's rules into the canonical line that CLI11 reads (AddCanonical), up to
// the option that ends the reading. False, with `error`, for an unknown or ambiguous option or
// a value missing or given to a flag.
bool CanonicalLine(const std::vector<TOptionRow>& rows, const std::vector<std::string>& args,
                   std::vector<std::string>& line, std::string& error)
{
    // The index is shared with takeValue, which moves it onto the argument it consumes, so the
    // loop does not read that value again as an option.
    std::size_t i = 0;
    const auto takeValue = [&](const TOptionRow& row, std::string& value) {
        if (i + 1 >= args.size()) {
            error = "option " + Quoted(row.Long) + " needs a value (" + row.ValueName + ")";
            return false;
        }
        // The next argument is taken whatever it looks like: after an option that needs a value,
        // even "--help" is its value.
        value = args[++i];
        return true;
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {  // what follows is operands
            // The "--" itself is passed on too, so that CLI11 also takes the rest as operands,
            // even those that begin with "-".
            line.insert(line.end(), args.begin() + std::ptrdiff_t(i), args.end());
            return true;
        }
        if (arg.size() < 2 || arg[0] != '-') {  // a lone "-" is a file's name
            line.push_back(arg);
            continue;
        }
        if (arg[1] == '-') {
            const TOptionRow* row = FindLongOption(rows, arg, error);
            if (!row)
                return false;
            // Only the first "=" separates: "--name=a=b" gives the value "a=b", and "--name="
            // gives an empty value without taking the next argument.
            const std::size_t equals = arg.find('=');
            if (row->ValueName.empty() && equals != std::string::npos) {
                error = "option " + Quoted(row->Long) + " takes no value";
                return false;
            }
            std::string value;
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (!row->ValueName.empty() && !takeValue(*row, value))
                return false;
            AddCanonical(*row, row->ValueName.empty() ? nullptr : &value, line);
            // The arguments after such an option are dropped unchecked, so an unknown option
            // behind --help causes no error.
            if (row->EndsReading)
                return true;
            continue;
        }
        // Short options, perhaps several in one argument ("-hj4"); a value ends the argument.
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const TOptionRow* row = FindShortOption(rows, arg[k]);
            if (!row) {
                error = "unknown option " + Quoted(std::string{'-', arg[k]}) +
                        (arg.size() > 2 ? " in " + Quoted(arg) : "");
                return false;
            }
            // In "-hj4", with -h a flag and -j taking a value, the rest "j4" is ignored for h, the
            // loop moves on to j, and j gets "4". With nothing left in the argument, the value is
            // the next argument.
            std::string value = arg.substr(k + 1);
            if (!row->ValueName.empty() && value.empty() && !takeValue(*row, value))
                return false;
            AddCanonical(*row, row->ValueName.empty() ? nullptr : &value, line);
            if (row->EndsReading)
                return true;
            // The rest of the argument was this option's value, so its characters must not be read
            // as further options.
            if (!row->ValueName.empty())
                break;
        }
    }
    return true;
}

}  // namespace

bool TOptionTable::Parse(const std::vector<std::string>& args, TParsedLine& parsed,
                         std::string& error) const
{
    std::vector<std::string> line;
    // The whole line is checked for unknown names and missing values before any row is applied, so
    // such an error leaves `parsed` and the rows' targets untouched.
    if (!CanonicalLine(FRows, args, line, error))
        return false;

    parsed = {};
    std::string refusal;
    // Runs once per option while CLI11 parses. The name is recorded before Apply, so after a
    // refusal Given also holds the refused option, and the options before it have already taken
    // effect.
    const auto apply = [&](const TOptionRow& row, const std::string& value) {
        parsed.Given.push_back(row.Long);
        std::string reason;
        if (!row.Apply(value, reason)) {
            // The refusal is kept beside the exception, so that the message reported is this one
            // word for word and not CLI11's own wording.
            refusal = "option " + Quoted(row.Long) + " " + reason;
            throw CLI::ValidationError(row.Long, refusal);
        }
    };
    const std::unique_ptr<CLI::App> app = MakeApp(FRows, apply, parsed.Operands);
    // CLI11 reads its arguments from the last.
    std::vector<std::string> reversed(line.rbegin(), line.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::ParseError& e) {
        error = refusal.empty() ? std::string(e.what()) : refusal;
        return false;
    }
    return true;
}

std::string TOptionTable::HelpList() const
{
    std::vector<std::string> operands;
    // This application is never parsed; it only provides the option objects that the formatter
    // describes, so its callback does nothing.
    const std::unique_ptr<CLI::App> app = MakeApp(
        FRows, [](const TOptionRow&, const std::string&) {}, operands);
    THelpFormatter formatter;
    formatter.column_width(kHelpColumn);
    std::string list;
    // Walking the rows keeps the help in the table's order and leaves out the FILE operand.
    for (const TOptionRow& row : FRows)
        list += formatter.make_option(app->get_option(row.Long), false);
    // "--" is handled by CanonicalLine and has no row, so its line is added by hand, at the same
    // column as the others.
    std::ostringstream endOfOptions;
    CLI::detail::format_help(endOfOptions, "--", kEndOfOptions, kHelpColumn);
    return list + endOfOptions.str();
}

std::string TOptionTable::ManualList() const
{
    std::string list;
    for (const TOptionRow& row : FRows) {
        list += ".TP\n";
        // The leading name is the short one if there is one, otherwise the long one.
        const std::string name = Troff(row.Short.empty() ? row.Long : row.Short);
        // The macros alternate fonts between their arguments: .BR bold and roman, .BI bold and
        // italic. For -j, --jobs and N the last form gives .BI \-j " N" "\fR, \fP\-\-jobs " N,
        // where \fR sets the comma in roman and \fP returns to bold.
        if (row.ValueName.empty())
            list += row.Short.empty() ? ".B " + name + "\n"
                                      : ".BR " + name + " \", \" " + Troff(row.Long) + "\n";
        else if (row.Short.empty())
            list += ".BI " + name + " \" " + row.ValueName + "\"\n";
        else
            list += ".BI " + name + " \" " + row.ValueName + "\" \"\\fR, \\fP" + Troff(row.Long) +
                    " \" " + row.ValueName + "\n";
        // The manual text goes in unescaped, so a row must write it as troff. It has to end in a
        // newline, because the next .TP is a request only at the start of a line.
        list += row.Manual;
        if (!row.Manual.empty() && row.Manual.back() != '\n')
            list += '\n';
    }
    return list + ".TP\n.B \\-\\-\nEnd of options: every argument after it is a\n.IR FILE .\n";
}

std::string TOptionTable::TryHelp() const
{
    return "Try '" + FProgram + " --help' for more information.";
}

TOptionRow HelpRow(std::function<void()> chosen)
{
    // The last field is EndsReading: nothing after this option on the line is read. The callback
    // ignores the empty value it gets as a flag and cannot refuse.
    return {"--help",
            "-h",
            "",
            "print this text and exit",
            "Print the usage and exit.\n",
            [chosen](const std::string&, std::string&) {
                chosen();
                return true;
            },
            true};
}

TOptionRow VersionRow(const std::string& program, std::function<void()> chosen)
{
    // There is no short name, so the option is reached by --version or an unambiguous beginning of
    // it.
    return {"--version",
            "",
            "",
            "print " + program + "'s version and licence and exit",
            "Print the version and the licence and exit.\n",
            [chosen](const std::string&, std::string&) {
                chosen();
                return true;
            },
            true};
}

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

std::string VersionText(const std::string& program, const std::string& version)
{
    return program + " " + version +
           "\n"
           "License GPL-3.0-or-later: GNU GPL version 3 or later "
           "<https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

bool ParseNumberOption(const std::string& text, double& value, std::string& reason)
{
    const std::string_view number = WithoutPlus(text);
    const char* end = number.data() + number.size();
    const auto [next, error] = std::from_chars(number.data(), end, value);
    // The number must use up the whole text, so "5km" is refused. The finite test is needed
    // because from_chars accepts "inf" and "nan". A refused text may already have changed `value`:
    // "5km" leaves 5 there.
    if (error != std::errc() || next != end || !std::isfinite(value)) {
        reason = "needs a number, not " + Quoted(text);
        return false;
    }
    return true;
}

bool ParseNumberIn(const std::string& text, double lowest, double highest, bool aboveLowest,
                   const char* range, double& value, std::string& reason)
{
    // Parsing into a local keeps the caller's value unchanged when the text is refused.
    double number;
    if (!ParseNumberOption(text, number, reason))
        return false;
    // Both ends are allowed unless `aboveLowest` shuts out the lower one: with a lowest of 0 it
    // refuses "0" but takes "0.1". `range` completes the sentence after "must".
    if (number < lowest || number > highest || (aboveLowest && number == lowest)) {
        reason = std::string("must ") + range + ", not " + Quoted(text);
        return false;
    }
    value = number;
    return true;
}

bool ParseWholeIn(const std::string& text, long long lowest, long long highest, const char* what,
                  long long& value, std::string& reason)
{
    const std::string_view digits = WithoutPlus(text);
    const char* end = digits.data() + digits.size();
    long long number = 0;
    const auto [next, error] = std::from_chars(digits.data(), end, number);
    // A fraction such as "4.0" stops the reading at the point and is refused, and a number too
    // large for long long is reported through `error`.
    if (error != std::errc() || next != end || number < lowest || number > highest) {
        reason = std::string(what) + ", not " + Quoted(text);
        return false;
    }
    value = number;
    return true;
}

std::string WordsText(const std::vector<std::string_view>& words)
{
    std::string text;
    // Three words give "a, b or c", two give "a or b". The first word is tested before the last,
    // so a single word gets no "or" before it; an empty list gives an empty text.
    for (std::size_t i = 0; i < words.size(); ++i)
        text.append(i == 0 ? "" : i + 1 == words.size() ? " or " : ", ").append(words[i]);
    return text;
}

}  // namespace VarnTrack
