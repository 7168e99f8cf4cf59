// The trail's line: written and read by one grammar, old lines still read, anything else
// refused.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "audit/entry.h"

using namespace audit;

TEST(EntryTest, ALineReadsBackAsItWasWritten) {
    const QDateTime t(QDate(2026, 12, 13), QTime(10, 4, 31), QTimeZone(-3 * 3600));
    // The file value holds ", ", which is also the field separator.
    Entry e{57, t, "fim de ciclo", "controlador 1 KVS",
            Details()
                .value("concluído")
                .add(field::File, "C:\\DADOS, NOVOS\\261213A1.KVS")
                .add(field::Silence, "10:06 e 10:09")};
    const QByteArray line = Line(e, kGenesis);
    // In the written line the space after that comma becomes a no-break space, so the value does
    // not split. find() below still returns the ordinary space.
    EXPECT_TRUE(
        line.startsWith("#57 | 2026-12-13T10:04:31-03:00 | fim de ciclo | controlador 1 KVS"
                        " | concluído, arquivo C:\\DADOS,\u00a0NOVOS\\261213A1.KVS, "
                        "sem comunicação entre 10:06 e 10:09 | "));
    const auto p = Parse(line);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->entry.seq, 57);
    EXPECT_EQ(p->entry.time, t);
    EXPECT_EQ(p->entry.event, "fim de ciclo");
    EXPECT_EQ(p->entry.details, e.details);
    EXPECT_EQ(p->entry.details.lead(), "concluído");
    EXPECT_EQ(p->entry.details.find(field::File), "C:\\DADOS, NOVOS\\261213A1.KVS");
    // The line ends in " | " and a code computed from the previous code, here kGenesis, and the
    // body.
    EXPECT_EQ(p->code, Code(kGenesis, p->body));
    EXPECT_EQ(p->body + " | " + p->code, line);
}

TEST(EntryTest, LinesOfEachShape) {
    const QByteArray code(64, 'a');
    // seq and details are checked only when the case is meant to parse, and details only when
    // given.
    struct Case {
        const char* name;
        QByteArray line;
        bool read;
        qint64 seq = 0;
        const char* details = nullptr;
    };
    const std::vector<Case> cases{
        {"unnumbered, as first written",
         "2026-12-13T10:04:31-03:00 | registro gravado | controlador 1 KVS | arquivo 041210A1.KVS, "
         "registro 2, bytes 71+40, sha256 " +
             QByteArray(64, '1') + " | " + code,
         true, 0, nullptr},
        {"details holding the separator", "#3 | 2026-12-13T10:04:31+00:00 | x |  | a | b | " + code,
         true, 3, "a | b"},
        {"no details", "#3 | 2026-12-13T10:04:31+00:00 | programa encerrado |  |  | " + code, true,
         3, ""},
        {"code cut short", "#3 | 2026-12-13T10:04:31+00:00 | x |  |  | " + code.left(63), false},
        {"code in capitals", "#3 | 2026-12-13T10:04:31+00:00 | x |  |  | " + code.toUpper(), false},
        {"no code", "#3 | 2026-12-13T10:04:31+00:00 | x |  | ", false},
        {"time missing its offset", "2026-12-13T10:04:31 | x |  |  | " + code, false},
        {"number not a number", "#3a | 2026-12-13T10:04:31+00:00 | x |  |  | " + code, false},
        {"number zero", "#0 | 2026-12-13T10:04:31+00:00 | x |  |  | " + code, false},
        {"fields missing", "2026-12-13T10:04:31+00:00 | x | " + code, false},
        {"a line end inside", "#3 | 2026-12-13T10:04:31+00:00 | x\n |  |  | " + code, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = Parse(c.line);
        ASSERT_EQ(bool(p), c.read);
        if (!p) continue;
        EXPECT_EQ(p->entry.seq, c.seq);
        if (c.details) {
            EXPECT_EQ(p->entry.details.toString(), QString::fromUtf8(c.details));
        }
    }
    // In the unnumbered line's details, the record, byte and SHA-256 fields are found by name.
    const auto recorded = Parse(cases[0].line);
    EXPECT_EQ(recorded->entry.details.find(field::Record), "2");
    EXPECT_EQ(recorded->entry.details.find(field::Bytes), "71+40");
    EXPECT_EQ(recorded->entry.details.find(field::Sha256), QString(64, '1'));
}

TEST(EntryTest, FieldsAreNamedByTheLongestNameThatBeginsThem) {
    const Details d = Details::parse(
        "último evento: porta aberta, registros 3, cabeçalho, sem comunicação entre 10:01 e "
        "10:02, arquivo");
    // Fields with no value, here the header and the file, give an empty value.
    ASSERT_EQ(d.fields().size(), 5);
    EXPECT_EQ(d.fields()[0], (Field{field::LastEvent, "porta aberta"}));
    EXPECT_EQ(d.fields()[1], (Field{{}, "registros 3"}));  // a word that only begins with a name
    EXPECT_EQ(d.fields()[2], (Field{field::Header, {}}));
    EXPECT_EQ(d.fields()[3], (Field{field::Silence, "10:01 e 10:02"}));
    EXPECT_EQ(d.fields()[4], (Field{field::File, {}}));
    // Writing the fields out and parsing them again yields equal details.
    EXPECT_EQ(Details::parse(d.toString()), d);
}
