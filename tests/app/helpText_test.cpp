// The golden help text against the program's option list as the user documentation gives it,
// written out here by hand: a golden copied from the output would carry any fault of the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct OptionRow {
    const char* name;
    char letter;
    const char* defaultText;
    // The bytes of the text, not characters. In the table below a literal is cut after \x9A or
    // \xE6 when an "a" follows, since "a" is a hex digit and would be read as part of the escape.
    // "Veli\xE8ina" needs no cut, as "i" is not one.
    std::string help;
};

struct Section {
    const char* name;
    std::vector<OptionRow> options;  // in registration order
};

// Windows-1250 bytes: 0xE8 is c with caron, 0x9A s with caron, 0xE6 c with acute.
const std::vector<Section> sections = {
    {"Generacije",
     {{"max_generacija", 'E', "80", "Veli\xE8ina max generacija"},
      {"min_generacija", 'F', "10", "Veli\xE8ina min generacija"},
      {"mirnoca", 'G', "10",
       "Broj isti nepobolj\x9A"
       "anih generacija"},
      {"dobrota", 'H', "1000",
       "Maksimalna mogu\xE6"
       "a dobrota"}}},
    {"Krizanje",
     {{"velicina_N", 'N', "2", "Broj tocaka N krizanja"},
      {"vjerojatnost_1_krizanja", 'V', "0.8", "Vjerojatnost 1 krizanja"},
      {"vjerojatnost_U_krizanja", 'U', "0.2", "Vjerojatnost uniformnog krizanja"},
      {"vjerojatnost_N_krizanja", 'K', "0.4", "Vjerojatnost_N_krizanja"},
      {"vjerojatnost_pojave_krizanja", 'C', "0.6", "Vjerojatnost pojave opcenitog krizanja"}}},
    {"Mutacija",
     {{"vjerojatnost_bit_mutacije", 'M', "0.01", "Vjerojatnost jedonstavne mutacije"},
      {"vjerojatnost_pojave_bit_mutacije", 'A', "0.8", "Vjerojatnost pojave jedonstavne mutacije"},
      {"vjerojatnost_pojave_1_mutacije", 'B', "0.2",
       "Vjerojatnost pojave mutacije tocno jednog bita"},
      {"vjerojatnost_mutacije", 'D', "0.2", "Vjerojatnost pojave opcenite muatacije"}}},
    {"Populacija", {{"velicina_populacije", 'P', "10", "Velicina populacije"}}},
    {"Selekcija", {{"turnirska_selekcija", 'T', "3", "Velicina turnirske selekcije"}}},
};

std::string banner(const std::string& section) {
    // Right-aligns the name in 20 columns: "Populacija" has 10 letters and gets 10 spaces. A name
    // longer than 20 would wrap the unsigned subtraction and ask for an enormous string.
    return "\n######    " + std::string(20 - section.size(), ' ') + section + "    ######\n";
}

std::string entry(const OptionRow& row) {
    // Starts from a std::string because a bare literal plus a char would be pointer arithmetic,
    // not text.
    return std::string("-") + row.letter + ", --" + row.name + ":\t" + row.help +
           "\n            Optional. By default: " + row.defaultText + "\n";
}

TEST(HelpGolden, IsTheOptionListWordForWord) {
    std::string expected =
        "knapsack: \n\nUsage: knapsack [Options]\n"
        "Options of the form \"-f[=Value]\" or \"--Name[=value]\"\nWhere:\n" +
        banner("General") +
        "-h, --help:\tPrints this message\n            Optional. By default: 0\n"
        "--stopOnUnknownParam:\tStop if unkown param entered\n            Optional. By default: "
        "1\n";
    // The whole text is compared as one string, so the order of sections and of options within
    // them counts as much as the wording.
    for (const Section& section : sections) {
        expected += banner(section.name);
        for (const OptionRow& row : section.options) expected += entry(row);
    }
    expected += "\n@param_file \t defines a file where the parameters are stored\n\n";

    // Binary mode keeps line ends as they are stored. If the file cannot be opened the text stays
    // empty, which never equals the expected text, so the test fails.
    std::ifstream golden(std::filesystem::path(GOLDEN_DIR) / "help.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(golden), {}};
    EXPECT_EQ(expected, text);
}

}  // namespace
