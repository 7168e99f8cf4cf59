// The trail message reader on what a station writes and on what anyone with the broker's
// password could send instead.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "plant/wire.h"

namespace {

// The minute has a non-zero UTC offset, and the "bad time" cases edit its spelled-out form, so the
// payload must contain it exactly.
const QDateTime kMinute(QDate(2026, 12, 13), QTime(10, 4), QTimeZone(-3 * 3600));

// Three consecutive lines: one carrying a data-file sum, a header record with no minute or values
// whose lot holds a quote and a backslash, and a record with a null and a negative value. Together
// they exercise escaping, nulls and the optional parts.
plant::TrailBatch sample() {
    plant::Record r;
    r.file = QStringLiteral("261213A1.KVS");
    r.number = 7;
    r.slot = 2;
    r.model = QStringLiteral("KVS");
    r.minute = kMinute;
    r.values = {{"T1", 121.5, "°C"}, {"T2", std::nullopt, "°C"}, {"Pext", -0.85, "bar"}};
    plant::Record header = r;
    header.number = 0;
    header.minute = {};
    header.values = {};
    header.headerCode = 4;
    header.lot = QStringLiteral("LOTE \"7\"\\");
    header.created = kMinute;
    const QByteArray code(64, 'a');
    return {QStringLiteral("sala-1"),
            QStringLiteral("auditoria-2026-12.log"),
            {{41,
              "#41 | fim de ciclo | concluído, \"aspas\" \\ barra\ttab | " + code,
              code,
              {},
              plant::DataFileSum{"261213A1.KVS", 4000, QByteArray(64, 'b')}},
             {42, "#42 | registro gravado | cabeçalho", code, header, {}},
             {43, "#43 | registro gravado | registro 7", {}, r, {}}}};
}

TEST(WireTest, WhatAStationWritesIsReadBackWhole) {
    const plant::TrailBatch b = sample();
    // Round trip: the payload must read back as a batch equal to the one written. On a refusal,
    // its reason is printed.
    const auto read = plant::ReadTrail(plant::TrailPayload(b));
    ASSERT_TRUE(std::holds_alternative<plant::TrailBatch>(read))
        << std::get<plant::Refusal>(read).reason.toStdString();
    EXPECT_EQ(std::get<plant::TrailBatch>(read), b);
}

TEST(WireTest, AnyValidSpellingOfTheSameMessageReadsTheSame) {
    // Blanks, escapes of every kind, members in another order, and members unknown to this
    // version, however nested.
    const QByteArray text = R"( {
        "lines" : [ { "text" : "#1 | \u00e9 \ud83d\ude00 \/ \"q\"", "n" : 1,
                      "extra" : { "a" : [ 1, 2.5e3, -0, true, false, null, { } , [ ] ] } } ],
        "v" : 1, "journal" : "auditoria-2026-12.log", "station" : "sala1", "novo": "x" }
    )";
    const auto read = plant::ReadTrail(text);
    ASSERT_TRUE(std::holds_alternative<plant::TrailBatch>(read))
        << std::get<plant::Refusal>(read).reason.toStdString();
    const plant::TrailBatch& b = std::get<plant::TrailBatch>(read);
    ASSERT_EQ(b.lines.size(), 1);
    EXPECT_EQ(b.lines[0].text, "#1 | é 😀 / \"q\"");
    EXPECT_EQ(b.station, "sala1");
}

TEST(WireTest, EveryFaultIsRefusedWithItsKind) {
    const QByteArray good = plant::TrailPayload(sample());
    // Checking that the fragment is present keeps a case from silently testing the unchanged good
    // payload if the writer's spelling changes.
    const auto edited = [&good](const QByteArray& from, const QByteArray& to) {
        EXPECT_TRUE(good.contains(from)) << from.toStdString();
        return QByteArray(good).replace(from, to);
    };
    // Lines run from 1 to kMaxLines + 1 with nothing else wrong, so only the count can cause the
    // refusal.
    QByteArray manyLines = R"({"v":1,"station":"s","journal":"auditoria-2026-12.log","lines":[)";
    for (int n = 1; n <= plant::kMaxLines + 1; ++n)
        manyLines +=
            (n > 1 ? "," : "") + QByteArray(R"({"n":)") + QByteArray::number(n) + R"(,"text":"x"})";
    manyLines += "]}";
    // A hundred nested arrays under an unknown member, so the refusal comes from depth, not from
    // the member.
    QByteArray deep = R"({"v":1,"x":)" + QByteArray(100, '[') + QByteArray(100, ']') + "}";
    // Puts fifteen extra values ahead of T1 in record 7, pushing its count past the limit the
    // expected reason names.
    QByteArray manyValues = edited(
        R"({"name":"T1")",
        QByteArray(R"({"name":"T9","value":1,"unit":"°C"},)").repeated(15) + R"({"name":"T1")");

    using K = plant::Refusal::Kind;
    // Syntax faults come first, then version faults, then faults of content. The "other version"
    // case also breaks a line number and still expects Version, so the version is judged before
    // the lines.
    const struct {
        const char* what;
        QByteArray payload;
        K kind;
        const char* reason;
    } cases[] = {
        {"empty", "", K::Malformed, "JSON inválido"},
        {"an array", "[1]", K::Malformed, "não é um objeto"},
        {"cut short", good.left(good.size() / 2), K::Malformed, "JSON inválido"},
        {"text after", good + " x", K::Malformed, "conteúdo após o valor"},
        {"bad UTF-8", edited("concluído", "conclu\xC3("), K::Malformed, "UTF-8"},
        {"overlong UTF-8", edited("concluído", "conclu\xC0\xAF"), K::Malformed, "UTF-8"},
        {"UTF-8 surrogate", edited("concluído", "conclu\xED\xA0\x80"), K::Malformed, "UTF-8"},
        {"lone surrogate", edited("concluído", "conclu\\ud800do"), K::Malformed, "surrogate"},
        {"raw control", edited("concluído", "conclu\x01"), K::Malformed, "controle"},
        {"bad escape", edited("concluído", "conclu\\x"), K::Malformed, "escape"},
        {"leading zero", edited(R"("n":41)", R"("n":041)"), K::Malformed, "JSON inválido"},
        {"huge number", edited(R"("n":41)", R"("n":1e999)"), K::Malformed, "alcance"},
        {"too deep", deep, K::Malformed, "aninhamento"},
        {"other version, bad lines",
         edited(R"("v":1)", R"("v":2)").replace(R"("n":41)", R"("n":"x")"), K::Version, "versão"},
        {"version as text", edited(R"("v":1)", R"("v":"1")"), K::Version, "versão"},
        {"fractional line", edited(R"("n":41)", R"("n":41.5)"), K::Invalid, "\"n\""},
        {"line break", edited("tab", "\\n"), K::Invalid, "quebra"},
        {"NUL", edited("tab", "\\u0000"), K::Invalid, "NUL"},
        {"too many lines", manyLines, K::Invalid, "501 linhas"},
        {"no lines",
         edited(good.mid(good.indexOf("\"lines\":[") + 9,
                         good.lastIndexOf(']') - good.indexOf("\"lines\":[") - 9),
                ""),
         K::Invalid, "0 linhas"},
        {"a line skipped", edited(R"("n":42)", R"("n":44)"), K::Invalid, "não segue"},
        {"17 values", manyValues, K::Invalid, "16 valores"},
        {"value as text", edited(R"("value":121.5)", R"("value":"121.5")"), K::Invalid, "nem null"},
        {"no station", edited(R"("station":"sala-1")", R"("estacao":"sala-1")"), K::Invalid,
         "station"},
        {"bad station", edited(R"("station":"sala-1")", R"("station":"sala/1")"), K::Invalid,
         "estação"},
        {"bad time", edited("2026-12-13T10:04:00-03:00", "13/12/2026 10:04"), K::Invalid,
         "ISO 8601"},
        {"fraction of a minute", edited("2026-12-13T10:04:00-03:00", "2026-12-13T10:04.50-03:00"),
         K::Invalid, "ISO 8601"},
        {"bad code", edited(QByteArray(64, 'a'), QByteArray(64, 'A')), K::Invalid, "SHA-256"},
    };
    // Every case must be refused, with both its kind and a fragment of its reason checked.
    // SCOPED_TRACE names the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = plant::ReadTrail(c.payload);
        ASSERT_TRUE(std::holds_alternative<plant::Refusal>(read));
        const plant::Refusal& r = std::get<plant::Refusal>(read);
        EXPECT_EQ(r.kind, c.kind) << r.reason.toStdString();
        EXPECT_TRUE(r.reason.contains(QString::fromUtf8(c.reason))) << r.reason.toStdString();
    }
}

}  // namespace
