// Field texts to parameter values and back, per kind of field.
#include <gtest/gtest.h>

#include "presets/description.h"
#include "testsupport.h"

using presets::Kind;
using presets::sentValue;
using presets::shownText;

namespace {

// Brazilian Portuguese uses a comma for decimals and a period for groups, so "1.50" is not 1.5.
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);

struct SendCase {
    Kind kind;
    const char* text;
    int expected;  // -1: invalid, nothing may be sent
};

// Floor cases: "1,009" is 100.9, floored to 100, while "0,29", "1,13" and "2,01" multiply to a
// hair under 29, 113 and 201 in binary floating point and must keep the whole number. Half-even
// cases: 1207.5 becomes 1208, 1202.5 becomes 1202, 4.5 becomes 4 and 3.5 becomes 4.
const SendCase kSendCases[] = {
    // x 100, floor; products a hair under a whole number keep it
    {Kind::Hundredths, "1,50", 150},
    {Kind::Hundredths, "0,29", 29},
    {Kind::Hundredths, "1,13", 113},
    {Kind::Hundredths, "2,01", 201},
    {Kind::Hundredths, "1,009", 100},
    {Kind::Hundredths, "99,99", 9999},
    {Kind::Hundredths, "100", -1},  // 10000 does not fit four digits
    {Kind::Hundredths, "-0,01", -1},
    {Kind::Hundredths, "1.50", -1},  // a group separator here, not a decimal one
    // x 10, floor (TERMA) and rounded halves to even (RT-58HW)
    {Kind::TenthsFloor, "120,75", 1207},
    {Kind::TenthsFloor, "120,25", 1202},
    {Kind::TenthsFloor, "999,9", 9999},
    {Kind::TenthsRounded, "120,75", 1208},
    {Kind::TenthsRounded, "120,25", 1202},
    {Kind::TenthsRounded, "0,45", 4},
    {Kind::TenthsRounded, "0,35", 4},
    // vacuum: the typed (negative) number x (-100)
    {Kind::Vacuum, "-0,65", 65},
    {Kind::Vacuum, "-0,29", 29},
    {Kind::Vacuum, "0", 0},
    {Kind::Vacuum, "0,65", -1},
    // integers
    {Kind::IntRounded, "2,5", 2},
    {Kind::IntRounded, "3,5", 4},
    {Kind::IntRounded, " 1234 ", 1234},
    {Kind::IntRounded, "9999,4", 9999},
    {Kind::IntRounded, "9999,5", -1},
    {Kind::IntFloor, "2,9", 2},
    {Kind::IntFloor, "134", 134},
    {Kind::IntFloor, "-1", -1},
    {Kind::IntFloor, "", -1},
    {Kind::IntFloor, "12a", -1},
    {Kind::IntFloor, "abc", -1},
    // plain decimals only: no exponent, hexadecimal, infinity or stray separator
    {Kind::IntRounded, "1e3", -1},
    {Kind::IntFloor, "1e2", -1},
    {Kind::Hundredths, "1E-1", -1},
    {Kind::TenthsFloor, "0x1F", -1},
    {Kind::IntFloor, "inf", -1},
    {Kind::IntFloor, "1,2,3", -1},
    {Kind::IntFloor, "- 5", -1},
    {Kind::Hundredths, ",5", 50},
    {Kind::IntFloor, "+7", 7},
    // times: two digits, ":", two digits on every panel
    {Kind::Time, "01:30", 130},
    {Kind::Time, "12:30", 1230},
    {Kind::Time, "00:05", 5},
    {Kind::Time, "99:99", 9999},
    {Kind::Time, "1:30", -1},
    {Kind::Time, "0130", -1},
    {Kind::Time, "01:3", -1},
    {Kind::Time, "-1:30", -1},
    {Kind::Time, "ab:cd", -1},
    {Kind::Time, "", -1},
};

}  // namespace

TEST(PresetConversion, FieldTextsBecomeParametersOrAreRefused) {
    testing_support::ScopedLocale brazil(kBrazil);
    for (const SendCase& c : kSendCases) {
        const std::optional<ZUNO1::Integer> v = sentValue(c.kind, QString::fromUtf8(c.text));
        if (c.expected < 0)
            EXPECT_FALSE(v) << c.text << " gave " << *v;
        else
            EXPECT_EQ(v, std::optional<ZUNO1::Integer>(ZUNO1::Integer(c.expected))) << c.text;
    }
    // An option ignores the text and sends 0 for yes and 1 for no.
    EXPECT_EQ(sentValue(Kind::Option, {}, true), std::optional<ZUNO1::Integer>(0));
    EXPECT_EQ(sentValue(Kind::Option, {}, false), std::optional<ZUNO1::Integer>(1));
}

TEST(PresetConversion, ValuesShowByTheirRuleWithTheLocaleSeparator) {
    struct Case {
        Kind kind;
        int value;
        const char* brazil;
        const char* us;
    };
    // Times and options look the same in both locales; any option value other than 0 shows "Não",
    // as 7 does.
    const Case cases[] = {
        {Kind::TenthsFloor, 1215, "121,5", "121.5"},
        {Kind::TenthsRounded, 5, "0,5", "0.5"},
        {Kind::Hundredths, 150, "1,50", "1.50"},
        {Kind::Vacuum, 65, "-0,65", "-0.65"},
        {Kind::Vacuum, 0, "0,00", "0.00"},
        {Kind::Time, 130, "01:30", "01:30"},
        {Kind::Time, 5, "00:05", "00:05"},
        {Kind::Time, 1230, "12:30", "12:30"},
        {Kind::IntFloor, 134, "134", "134"},
        {Kind::Option, 0, "Sim", "Sim"},
        {Kind::Option, 1, "Não", "Não"},
        {Kind::Option, 7, "Não", "Não"},
    };
    for (const Case& c : cases) {
        {
            // The Brazilian locale is restored when this block ends, before the US one is set.
            testing_support::ScopedLocale brazil(kBrazil);
            EXPECT_EQ(shownText(c.kind, c.value), QString::fromUtf8(c.brazil)) << c.value;
        }
        testing_support::ScopedLocale us(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(shownText(c.kind, c.value), QString::fromUtf8(c.us)) << c.value;
    }
}

// An unedited panel sends back exactly what it read, on every panel and field.
TEST(PresetConversion, EveryFieldSendsBackTheValueItShows) {
    testing_support::ScopedLocale brazil(kBrazil);
    // Parameter counts per panel model 1 to 7; index 0 is unused.
    const int counts[] = {0, 9, 8, 11, 3, 13, 8, 11};
    for (int model = 1; model <= 7; ++model) {
        const presets::PanelDesc* d = presets::describe(model);
        ASSERT_TRUE(d);
        EXPECT_EQ(int(d->params.size()), counts[model]) << model;
        for (const presets::ParamDesc& p : d->params) {
            // Values chosen to include the products near whole numbers from the table above, such
            // as 29, 113 and 201.
            for (int value : {0, 1, 5, 29, 57, 65, 113, 130, 201, 999, 1207, 1215, 9999}) {
                // An option holds only 0 or 1; its third argument is whether the shown text is
                // "Sim".
                if (p.kind == Kind::Option && value > 1) continue;
                const QString text = shownText(p.kind, value);
                EXPECT_EQ(sentValue(p.kind, text, text == "Sim"),
                          std::optional<ZUNO1::Integer>(ZUNO1::Integer(value)))
                    << d->className << ' ' << p.name << ' ' << text.toStdString();
            }
        }
    }
    // GZONEO shares GZO1's description, and model 0 has none.
    EXPECT_EQ(presets::describe(ZUNO1::GZONEO), presets::describe(ZUNO1::GZO1));
    EXPECT_FALSE(presets::describe(0));
}
