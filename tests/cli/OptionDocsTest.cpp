// The man page's OPTIONS and the README's table of options list the options of the option table, each with
// the name of its value: a renamed, added or dropped option fails here until both texts follow it.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "cli/CliOptions.h"

namespace bmputil {
namespace {

// Each option with the name of its value ("" for a flag).
using Options = std::map<std::string, std::string>;

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every "--name VALUE" or "--name" of `text`, VALUE in capitals.
void addOptions(const std::string& text, Options& options) {
    static const std::regex option("--([a-z0-9][a-z0-9-]*)(?: +([A-Z]+)\\b)?");
    for (std::sregex_iterator at(text.begin(), text.end(), option), end; at != end; ++at)
        options.emplace((*at)[1].str(), (*at)[2].str());
}

// The options --help lists, read from the table: a line of its own beginning "  --".
Options ofTable() {
    Options options;
    std::istringstream lines(helpText());
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("  --")) addOptions(line.substr(0, line.find("  ", 2)), options);
    return options;
}

// The man page's OPTIONS: the line after each .TP names one or more options, with \- for each dash and the
// fonts switched between the names and their values.
Options ofManPage(const std::string& page) {
    const std::size_t start = page.find("\n.SH OPTIONS\n");
    const std::size_t end = page.find("\n.SH ", start + 1);
    EXPECT_NE(start, std::string::npos);
    std::istringstream lines(page.substr(start, end - start));
    Options options;
    bool named = false;
    for (std::string line; std::getline(lines, line); named = line == ".TP") {
        if (!named) continue;
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        line = std::regex_replace(line, std::regex(R"(\\f[RPBI]|"|^\.BI? )"), " ");
        addOptions(std::regex_replace(line, std::regex(" +"), " "), options);
    }
    return options;
}

// The README's table under "## The command line": the options in the first cell of each row, in backticks.
Options ofReadme(const std::string& readme) {
    const std::size_t start = readme.find("\n## The command line\n");
    const std::size_t end = readme.find("\n\n", readme.find("\n|", start));
    EXPECT_NE(start, std::string::npos);
    std::istringstream lines(readme.substr(start, end - start));
    Options options;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("| `")) addOptions(line.substr(0, line.find(" | ")), options);
    return options;
}

// What `listed` says otherwise than the table, an option a line.
std::string differences(const Options& table, const Options& listed, const std::string& where) {
    std::string text;
    for (const auto& [name, value] : table) {
        const auto found = listed.find(name);
        if (found == listed.end())
            text += "--" + name + " is missing from " + where + "\n";
        else if (found->second != value)
            text += "--" + name + " takes '" + value + "' in the table, '" + found->second + "' in " + where +
                    "\n";
    }
    for (const auto& [name, value] : listed)
        if (!table.contains(name)) text += "--" + name + " is in " + where + " but not in the table\n";
    return text;
}

TEST(OptionDocs, ListTheOptionsOfTheTable) {
    const Options table = ofTable();
    ASSERT_TRUE(table.contains("cols") && table.contains("version")) << "the help lists no options";
    EXPECT_EQ(differences(table, ofManPage(fileText(MAN_PAGE)), "the man page"), "");
    EXPECT_EQ(differences(table, ofReadme(fileText(README)), "the README"), "");
}

// The readers find what a changed text would get wrong.
TEST(OptionDocs, NameWhatDiffers) {
    const Options table = {{"cols", "TEXT"}, {"quiet", ""}, {"version", ""}};
    const struct {
        const char* what;
        Options listed;
        const char* differs;
    } cases[] = {
        {"the same", {{"cols", "TEXT"}, {"quiet", ""}, {"version", ""}}, ""},
        {"one missing", {{"cols", "TEXT"}, {"quiet", ""}}, "--version is missing from the page\n"},
        {"another value",
         {{"cols", "N"}, {"quiet", ""}, {"version", ""}},
         "--cols takes 'TEXT' in the table, 'N' in the page\n"},
        {"one more",
         {{"cols", "TEXT"}, {"quiet", ""}, {"version", ""}, {"colour", ""}},
         "--colour is in the page but not in the table\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(differences(table, c.listed, "the page"), c.differs);
    }
    const Options page = ofManPage(
        "\n.SH OPTIONS\n.TP\n.BI \\-\\-cols \" TEXT\"\nTile columns (see\n.BR \\-\\-rows ).\n.TP\n"
        ".BI \\-\\-top \" TEXT\" \"\\fR, \\fP\\-\\-left \" TEXT\n.TP\n.B \\-\\-2bp\n.SH WARNINGS\n.TP\n"
        ".B \\-\\-strict\n");
    EXPECT_EQ(page, (Options{{"2bp", ""}, {"cols", "TEXT"}, {"left", "TEXT"}, {"top", "TEXT"}}));
    const Options readme = ofReadme(
        "\n## The command line\n\n| option | meaning |\n|---|---|\n| `--cols TEXT` | columns, see `--rows` "
        "|\n"
        "| `--help`, `--version` | help |\n\nText `--quiet`\n\n| `--strict` | later table |\n");
    EXPECT_EQ(readme, (Options{{"cols", "TEXT"}, {"help", ""}, {"version", ""}}));
}

}  // namespace
}  // namespace bmputil
