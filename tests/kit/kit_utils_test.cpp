// The kit's text utilities: splitting, reading integers as "%d" does, fixed notation.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ofUtils.h"

namespace {
using Pieces = std::vector<std::string>;

// Runs of delimiters and delimiters at either end leave no empty pieces, and an empty delimiter
// set returns the text whole. Each character of the set cuts on its own, so "\r" stays inside its
// piece, and a NUL delimiter works because these strings carry explicit lengths.
TEST(KitText, SplitCutsAtAnyDelimiterAndLeavesNoEmptyPiece) {
    struct Case {
        std::string text, delimiters;
        Pieces expected;
    } cases[] = {
        {"A*B*C", "*", {"A", "B", "C"}},
        {"**A**B*", "*", {"A", "B"}},
        {"***", "*", {}},
        {"", "*", {}},
        {"plain", "*", {"plain"}},
        {"plain", "", {"plain"}},
        {"near=230;far=70\nsens=80;", ";\n", {"near=230", "far=70", "sens=80"}},
        {"a\r\n;\r\nb", ";\n", {"a\r", "\r", "b"}},
        {std::string("x\0y", 3), std::string("\0", 1), {"x", "y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ofSplitString(c.text, c.delimiters), c.expected) << c.text;
}

// Leading whitespace and one sign are accepted, and digits stop at the first non-digit, so "0x1F"
// gives 0 and "3.9" gives 3. A sign not followed directly by a digit finds nothing. Out-of-range
// text saturates at INT_MAX or INT_MIN and sets the flag, and a NUL ends the text.
TEST(KitText, IntegersAreReadAsPercentDReadsThem) {
    struct Case {
        std::string text;
        bool found;
        int value;
        bool outOfRange;
    } cases[] = {
        {"42", true, 42, false},
        {" \t\n\v\f\r-17", true, -17, false},
        {"+8", true, 8, false},
        {"007", true, 7, false},
        {"12abc", true, 12, false},
        {"3.9", true, 3, false},
        {"0x1F", true, 0, false},
        {"abc", false, 0, false},
        {"", false, 0, false},
        {"   ", false, 0, false},
        {"-", false, 0, false},
        {"+ 5", false, 0, false},
        {"--5", false, 0, false},
        {"2147483647", true, INT_MAX, false},
        {"2147483648", true, INT_MAX, true},
        {"-2147483648", true, INT_MIN, false},
        {"-2147483649", true, INT_MIN, true},
        {"99999999999999999999999999", true, INT_MAX, true},
        {std::string("12\0" "34", 5), true, 12, false},
        {std::string("\0" "5", 2), false, 0, false},
        {std::string(" \0" "5", 3), false, 0, false},
    };
    // The value starts at 555 and the flag at the opposite of the expected result. This shows both
    // that nothing is written to the value when no integer is found and that the flag is written
    // both ways; ofToInt must agree, giving 0 when nothing is found.
    for (const Case& c : cases) {
        int value = 555;
        bool outOfRange = !c.outOfRange;
        EXPECT_EQ(ofScanInt(c.text, value, &outOfRange), c.found) << '"' << c.text << '"';
        EXPECT_EQ(value, c.found ? c.value : 555) << '"' << c.text << '"';
        EXPECT_EQ(outOfRange, c.outOfRange) << '"' << c.text << '"';
        EXPECT_EQ(ofToInt(c.text), c.value) << '"' << c.text << '"';
    }
}

// Negative zero and -1e-9 keep their minus sign, and 3.7 with no decimals rounds to 4.
TEST(KitText, FixedNotationRoundsToTheGivenDecimalsAndKeepsTheSign) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {1, 3, "1.000"},
        {0, 6, "0.000000"},
        {-0.0, 3, "-0.000"},
        {-1e-9, 3, "-0.000"},
        {3.7, 0, "4"},
        {-3.7, 0, "-4"},
        // Floats are widened exactly: the 32-bit value shows, not its shortest decimal.
        {139.81747f, 6, "139.817474"},
        {35.63279f, 6, "35.632790"},
        {-51.78052f, 3, "-51.781"},
        {-51.78052f, 4, "-51.7805"},
        {83.0f, 4, "83.0000"},
        {1e20, 2, "100000000000000000000.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(ofToString(c.value, c.decimals), c.expected) << c.value;
}

// Six hundred decimals make 602 characters, all of which must come back.
TEST(KitText, FixedNotationLongerThanAnyFixedBufferIsWhole) {
    const std::string text = ofToString(1.0, 600);
    EXPECT_EQ(text, "1." + std::string(600, '0'));
}

// INT_MIN has no positive counterpart, yet must print in full.
TEST(KitText, IntegersAreWrittenInDecimal) {
    EXPECT_EQ(ofToString(-5), "-5");
    EXPECT_EQ(ofToString(INT_MIN), "-2147483648");
}
}  // namespace
