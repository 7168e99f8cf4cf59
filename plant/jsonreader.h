#pragma once
// A JSON reader that walks the text once and builds no tree: the caller takes each
// member's value as it comes, and skips what it does not know. Strict RFC 8259 with
// UTF-8 checked (the archive keeps only valid text) and nesting bounded.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace plant {

// A fault in the text itself, with its offset.
struct JsonFault {
    qsizetype offset = 0;
    QString what;
};

class JsonReader {
  public:
    explicit JsonReader(QByteArrayView text, qsizetype from = 0) : s_(text), i_(from) {}

    enum class Kind { Object, Array, String, Number, True, False, Null };
    Kind next();  // the kind of the value ahead, after blanks
    qsizetype offset() const { return i_; }

    // Members of the object ahead: call member() until it answers false; each true leaves
    // the reader at that member's value, which must then be read or skipped.
    void beginObject() { expect('{'), opened_ = true; }
    bool member(QByteArray* key);
    void beginArray() { expect('['), opened_ = true; }
    bool item();

    QByteArray string();  // decoded UTF-8
    double number();      // finite
    bool boolean();
    void null();
    void skip(int depth = 0);
    // Nothing but blanks after the value read.
    void end();

  private:
    [[noreturn]] void fail(const char* what) const;
    void blanks();
    void expect(char c);
    void literal(const char* word);
    void utf8(QByteArray& out);
    unsigned hex4();

    QByteArrayView s_;
    qsizetype i_ = 0;
    bool opened_ = false;  // at an object's or array's start: no comma before its first
};

}  // namespace plant
