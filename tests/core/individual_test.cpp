/*
 * Checks one individual at a time: its genes, its fitness and the flag that says whether that
 * fitness counts. Helpers build individuals from digit strings and turn them back into genes or
 * printed text, so that expectations are plain strings. The text form is tested both ways: written
 * for short and long genomes, read back, and fed with malformed input that must fail the stream
 * without touching the genes. The bit string and the generic vector have different text forms and
 * are tested separately. A last test covers destruction of a functor through its base class.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/eoBit.h"
#include "core/eoFunctor.h"
#include "support/individuals.h"

namespace {

TEST(Individual, FitnessValidityFollowsTheFlag) {
    eoBit<double> individual;
    EXPECT_TRUE(individual.isInvalid());
    EXPECT_THROW(
        {
            try {
                // The inner try looks at the message and throws again; without the rethrow the
                // outer EXPECT_THROW would see no exception and fail.
                individual.fitness();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ("invalid fitness", e.what());
                throw;
            }
        },
        std::runtime_error);
    // Zero is a valid fitness, so invalidity cannot be expressed by a zero value.
    individual.setFitness(0.0);
    EXPECT_FALSE(individual.isInvalid());
    EXPECT_EQ(0.0, individual.fitness());
    individual.invalidate();
    EXPECT_THROW(individual.fitness(), std::runtime_error);
}

TEST(Individual, ComparesFitnessNotGenes) {
    // The genes are ordered against the fitness: as vectors "111" is the greater, so a comparison
    // that fell back on the genes would fail the first expectation.
    eoBit<double> low = bitsFrom("111");
    eoBit<double> high = bitsFrom("000");
    low.setFitness(1.0);
    high.setFitness(2.0);
    EXPECT_TRUE(low < high);
    EXPECT_TRUE(high > low);
    high.setFitness(1.0);
    EXPECT_FALSE(low < high);
    EXPECT_FALSE(low > high);
    high.invalidate();
    EXPECT_THROW((void)(low < high), std::runtime_error);
}

// Assignment is the selection's copy: genes and fitness state, whatever the target held before.
TEST(Individual, AssignmentCopiesGenesAndFitnessState) {
    // With 74 genes the string does not fit one 64-bit word, and the mixed tail 0101 shows whether
    // the last, partly filled word is copied too.
    eoBit<double> valid = bitsFrom(std::string(70, '1') + "0101");
    valid.setFitness(3.5);
    const eoBit<double> invalid = bitsFrom("0110");
    // The target starts as long as the source, then shorter, then empty, so that assignment is
    // tried with and without having to grow.
    for (const std::string& held : {std::string(74, '0'), std::string("1"), std::string()}) {
        eoBit<double> target = bitsFrom(held);
        target.setFitness(-1.0);
        target = valid;
        EXPECT_EQ(genesOf(valid), genesOf(target)) << held;
        EXPECT_EQ(3.5, target.fitness());
        // The second assignment shrinks 74 genes to 4 and must also drop the fitness of 3.5 just
        // copied.
        target = invalid;
        EXPECT_EQ("0110", genesOf(target));
        EXPECT_TRUE(target.isInvalid());
    }
}

TEST(Individual, TextForms) {
    struct Case {
        std::string genes;
        bool valid;
        double fitness;
        std::string text;
    };
    // The form is fitness or INVALID, two spaces, gene count, a space, genes. The space after the
    // count stays even with no genes, and 1234567 comes out as 1.23457e+06 because the stream's
    // default precision is six digits.
    const Case cases[] = {
        {"10110010", true, 190, "190  8 10110010"},
        {"10110010", false, 0, "INVALID  8 10110010"},
        {"", false, 0, "INVALID  0 "},
        {"1", true, 1234.5, "1234.5  1 1"},
        {"0", true, 1234567, "1.23457e+06  1 0"},
    };
    for (const Case& c : cases) {
        eoBit<double> individual = bitsFrom(c.genes);
        if (c.valid) individual.setFitness(c.fitness);
        EXPECT_EQ(c.text, printed(individual));
    }
}

// Gene strings on both sides of the length that the text form still writes from the stack.
TEST(Individual, LongGeneStringsWriteEveryDigit) {
    for (std::size_t length : {1023u, 1024u, 1025u, 3001u}) {
        std::string genes;
        // Gives the repeating pattern 10010. Its period of five does not divide a power of two, so
        // a block written twice or out of place would show.
        for (std::size_t i = 0; i < length; ++i) genes += (i * 7 % 5 < 2) ? '1' : '0';
        eoBit<double> individual = bitsFrom(genes);
        individual.setFitness(3);
        std::ostringstream text;
        individual.writeText(text);
        EXPECT_EQ("3  " + std::to_string(length) + ' ' + genes, text.str()) << length;
    }
}

TEST(Individual, ReadsItsTextForm) {
    eoBit<double> individual(3, true);
    std::istringstream valid("190  8 10110010");
    individual.readText(valid);
    EXPECT_EQ(190.0, individual.fitness());
    EXPECT_EQ("190  8 10110010", printed(individual));

    // The digit 2 is read as a 0 gene, and INVALID must clear the 190 left by the read before.
    std::istringstream invalid("INVALID  3 121");
    individual.readText(invalid);
    EXPECT_TRUE(individual.isInvalid());
    EXPECT_EQ("INVALID  3 101", printed(individual));
}

TEST(Individual, PrintAndReadBackRoundTrip) {
    eoBit<double> original = bitsFrom("0110100111");
    // 4321.25 has exactly six significant digits, so default precision prints it without loss and
    // the round trip can be exact.
    original.setFitness(4321.25);
    std::stringstream text;
    text << original;
    eoBit<double> copy;
    copy.readText(text);
    EXPECT_EQ(printed(original), printed(copy));
    EXPECT_EQ(static_cast<const std::vector<bool>&>(original),
              static_cast<const std::vector<bool>&>(copy));
}

TEST(Individual, MalformedTextFailsTheStreamAndKeepsTheGenes) {
    // In turn: nothing at all, a fitness that is neither a number nor INVALID, a count that is no
    // number, and genes missing after the count.
    for (const char* text : {"", "abc 3 101", "12 x 101", "12 3"}) {
        eoBit<double> individual = bitsFrom("11");
        std::istringstream is(text);
        individual.readText(is);
        EXPECT_TRUE(is.fail()) << text;
        EXPECT_EQ(2u, individual.size()) << text;
    }
}

TEST(Individual, GenericVectorTextForm) {
    eoVector<double, bool> individual(3, true);
    individual[1] = false;
    individual.setFitness(2.5);
    // The generic form puts a space after every item, hence the one at the end.
    EXPECT_EQ("2.5  3 1 0 1 ", printed(individual));
    EXPECT_EQ("EO", individual.typeName());

    eoVector<double, bool> copy;
    std::istringstream is(printed(individual));
    copy.readText(is);
    EXPECT_EQ(printed(individual), printed(copy));

    // A billion items are announced and two are present: the read must fail and leave the three
    // items from the read before.
    std::istringstream truncated("1  1000000000 1 0");
    copy.readText(truncated);
    EXPECT_TRUE(truncated.fail());
    EXPECT_EQ(3u, copy.size());
}

TEST(Individual, PrintsChainInOrder) {
    eoBit<double> a = bitsFrom("1");
    eoBit<double> b = bitsFrom("0");
    std::ostringstream os;
    os << a << '|' << b;
    EXPECT_EQ("INVALID  1 1|INVALID  1 0", os.str());
}

struct Probe : eoF<void> {
    // Keeps a reference, so the flag must outlive the probe.
    explicit Probe(bool& destroyed) : destroyed(destroyed) {}
    ~Probe() override { destroyed = true; }
    void operator()() override {}
    bool& destroyed;
};

TEST(Functor, DestroysThroughTheBase) {
    bool destroyed = false;
    std::unique_ptr<eoFunctorBase> probe = std::make_unique<Probe>(destroyed);
    // Deletes through eoFunctorBase, so the flag is set only if that base has a virtual
    // destructor.
    probe.reset();
    EXPECT_TRUE(destroyed);
}

}  // namespace
