/*
 * Checks the sequential text format: numbers are written as sign or blank, digits, blank and CRLF,
 * text as Latin-1 bytes with CRLF. The reader takes numbers and fields split by commas or line
 * ends, quoted fields that may hold commas, and whole lines with their blanks kept.
 */
#include <gtest/gtest.h>

#include "platform/seqfile.h"

using platform::SeqReader;

TEST(SeqFile, NumbersAreWrittenSignDigitsBlank) {
    EXPECT_EQ(platform::NumberLine(5), QByteArray(" 5 \r\n"));
    EXPECT_EQ(platform::NumberLine(-51), QByteArray("-51 \r\n"));
    EXPECT_EQ(platform::NumberLine(0), QByteArray(" 0 \r\n"));
    EXPECT_EQ(platform::TextLine(QString::fromUtf8("ação")), QByteArray("a\xe7\xe3o\r\n"));
}

TEST(SeqFile, FieldsAcrossCommasLineEndsAndQuotes) {
    // A backslash before the closing quote does not escape it, so the first quoted field ends in a
    // backslash.
    SeqReader in("1,2\r\n  3  \r\n\"C:\\a, b\\\"\r\nC:\\x,y\r\n-4\n");
    EXPECT_EQ(in.number(), 1);
    EXPECT_EQ(in.number(), 2);
    EXPECT_EQ(in.number(), 3);
    EXPECT_EQ(in.field(), QString("C:\\a, b\\"));
    EXPECT_EQ(in.field(), QString("C:\\x"));
    EXPECT_EQ(in.field(), QString("y"));
    EXPECT_EQ(in.number(), -4);
    EXPECT_TRUE(in.atEnd());
    EXPECT_FALSE(in.number());

    // A quote left open ends with its line; the fields below stay fields.
    SeqReader open("\"C:\\ZUNO\\\r\n0\r\n49688401\r\n");
    EXPECT_EQ(open.field(), QString("C:\\ZUNO\\"));
    EXPECT_EQ(open.number(), 0);
    EXPECT_EQ(open.number(), 49688401);
    EXPECT_EQ(SeqReader("\f\"a, b\"").field(), QString("a, b"));
}

TEST(SeqFile, LinesKeepTheirBlanksAndNonNumbersFail) {
    SeqReader in(QByteArray("LAB12      \r\nabc\r\n"));
    EXPECT_EQ(in.line(), QString("LAB12      "));
    EXPECT_FALSE(in.number());
}
