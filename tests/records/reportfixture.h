#pragma once
// Report windows over data files written into a fresh prefix; dialogs scripted.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <ostream>

#include "platform/printer.h"
#include "platform/seqfile.h"
#include "records/datafile.h"
#include "records/form13.h"
#include "records/form3.h"
#include "records/graphforms.h"
#include "records/reports.h"
#include "supervisor/fixture.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline const QString kDate = QStringLiteral("10/12/2004 14:35:22");

// Header lines as the logger writes them; lot: the lot line for code 6 ("L..." or 11 NULs).
inline QByteArray header(int slot, int code, const QString& lot = {}, const QString& date = kDate) {
    QByteArray out = platform::NumberLine(slot) + platform::NumberLine(code);
    if (code == 6) out += platform::TextLine(lot.isEmpty() ? QString(11, QChar(0)) : lot);
    return out + platform::TextLine(date);
}

inline QByteArray rows(const QList<QList<int>>& records) {
    QByteArray out;
    for (const auto& r : records)
        for (int v : r) out += platform::NumberLine(v);
    return out;
}

// The rows of a CSV file as Python's csv reader gives them (a leading byte-order mark
// read as a spreadsheet does), for a field separator.
inline QList<QStringList> readWithPython(const QString& path, const QString& separator) {
    const QString python = QFile::exists("/usr/bin/python3")
                               ? QStringLiteral("/usr/bin/python3")
                               : QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 is needed to read the CSV back";
        return {};
    }
    QProcess p;
    p.start(python, {"-c",
                     "import csv, json, sys\n"
                     "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                     "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n",
                     path, separator});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "python3 could not read " << path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray()) fields << field.toString();
        rows << fields;
    }
    return rows;
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReportTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        ZUNO1::DataPath = QStringLiteral("C:\\ZUNO\\");
        platform::SetSaveFileHook({});
    }
    void TearDown() override {
        records::CloseGraphs();
        Form3::unload();
        Form13::unload();
        platform::SetSaveFileHook({});
        SupervisorTest::TearDown();
    }
    // Writes a data file into the data folder; returns its program path.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(prefix.zunoDir() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return "C:\\ZUNO\\" + name;
    }
    bool load(const QString& name, const QByteArray& bytes) {
        return records::LoadReport(write(name, bytes));
    }
    // Writes a data file, picks it in the file selection's list and presses "Ok" there,
    // for a report of the given kind.
    Form13& choose(const QString& name, const QByteArray& bytes, int kind) {
        write(name, bytes);
        return choose(name, kind);
    }
    Form13& choose(const QString& name, int kind) {
        ZUNO1::ReportKind = ZUNO1::Integer(kind);
        Form13& f = Form13::get();
        f.show();
        f.refreshList();
        const auto items = f.File1->findItems(name, Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1) << name.toStdString();
        if (!items.isEmpty()) f.File1->setCurrentItem(items.first());
        f.Command1->click();
        return f;
    }
};

// The text of each page of a PDF, as pdftotext reads it (layout kept).
inline QStringList pdfPageTexts(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext could not read " << path.toStdString()
                      << " (poppler-utils is installed by scripts/deps)";
        return {};
    }
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}
