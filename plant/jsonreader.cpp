/*
 * Reads JSON from a byte buffer one token at a time. The caller peeks at a value's kind with next,
 * then consumes it with string, number, boolean or null, walks objects with member and arrays with
 * item, or discards any value with skip, and finally calls end. A cursor i_ moves through s_, and
 * blanks runs before each token. opened_ marks that a container has just been entered, so its
 * first member or item needs no comma; each value reader clears it. Every error throws JsonFault
 * with the cursor offset and a message.
 */
#include "plant/jsonreader.h"

#include <charconv>
#include <cmath>

namespace plant {

namespace {

// Limits recursion in skip: a value whose depth passes 32 throws instead of exhausting the stack.
constexpr int kMaxDepth = 32;

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Encodes one code point as one to four UTF-8 bytes, for example 0xE9 becomes C3 A9; string passes
// only values up to 0x10FFFF that are not lone surrogates.
void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

// The offset is the cursor at the moment of failure, which for a bad escape or UTF-8 byte lies
// inside the string rather than at its start.
void JsonReader::fail(const char* what) const {
    throw JsonFault{i_, QString::fromUtf8(what)};
}

void JsonReader::blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
        ++i_;
}

void JsonReader::expect(char c) {
    blanks();
    if (i_ >= s_.size() || s_[i_] != c) fail(c == ':' ? "':' esperado" : "sintaxe inválida");
    ++i_;
}

// Only looks at the first character and does not advance, so "txyz" is reported as True; the word
// itself is checked later by literal.
JsonReader::Kind JsonReader::next() {
    blanks();
    if (i_ >= s_.size()) fail("fim inesperado");
    switch (s_[i_]) {
        case '{':
            return Kind::Object;
        case '[':
            return Kind::Array;
        case '"':
            return Kind::String;
        case 't':
            return Kind::True;
        case 'f':
            return Kind::False;
        case 'n':
            return Kind::Null;
        default:
            if (s_[i_] == '-' || digit(s_[i_])) return Kind::Number;
            fail("valor inválido");
    }
}

// Consumes '}' and returns false at the end of the object. Otherwise a comma is required unless
// opened_ is set, so {"a":1,} fails in next when it finds '}' where a name belongs. Reads the key
// and the colon, leaving the cursor at the member's value.
bool JsonReader::member(QByteArray* key) {
    blanks();
    if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        opened_ = false;
        return false;
    }
    if (!opened_) expect(',');
    opened_ = false;
    if (next() != Kind::String) fail("nome de membro esperado");
    *key = string();
    expect(':');
    return true;
}

// Works like member but has no key, leaving the cursor at the item's value.
bool JsonReader::item() {
    blanks();
    if (i_ < s_.size() && s_[i_] == ']') {
        ++i_;
        opened_ = false;
        return false;
    }
    if (!opened_) expect(',');
    opened_ = false;
    return true;
}

// Compares exact bytes, so "True", or "nul" at the end of the input, fails.
void JsonReader::literal(const char* word) {
    blanks();
    const QByteArrayView w(word);
    if (s_.size() - i_ < w.size() || s_.sliced(i_, w.size()) != w) fail("valor inválido");
    i_ += w.size();
    opened_ = false;
}

void JsonReader::null() {
    literal("null");
}

// Anything not starting with 't' is tried as "false" and throws if it is not that word.
bool JsonReader::boolean() {
    if (next() == Kind::True) {
        literal("true");
        return true;
    }
    literal("false");
    return false;
}

// Checks the JSON number grammar, then converts exactly that span with from_chars. A leading zero
// ends the integer part, so in "01" only "0" is read and the "1" fails at the next token. A
// fraction or exponent needs at least one digit. "-0.5e+3" gives -500; "1e400" is outside double
// range and throws.
double JsonReader::number() {
    blanks();
    const qsizetype start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || !digit(s_[i_])) fail("número inválido");
    if (s_[i_] == '0')
        ++i_;
    else
        while (i_ < s_.size() && digit(s_[i_])) ++i_;
    if (i_ < s_.size() && s_[i_] == '.') {
        ++i_;
        if (i_ >= s_.size() || !digit(s_[i_])) fail("número inválido");
        while (i_ < s_.size() && digit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
        ++i_;
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
        if (i_ >= s_.size() || !digit(s_[i_])) fail("número inválido");
        while (i_ < s_.size() && digit(s_[i_])) ++i_;
    }
    double v = 0;
    const auto [end, error] = std::from_chars(s_.data() + start, s_.data() + i_, v);
    if (error != std::errc() || end != s_.data() + i_ || !std::isfinite(v))
        fail("número fora do alcance");
    opened_ = false;
    return v;
}

// Reads exactly four hex digits of either case, most significant first, so "00e9" gives 0xE9.
unsigned JsonReader::hex4() {
    if (s_.size() - i_ < 4) fail("escape \\u incompleto");
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = s_[i_++];
        v <<= 4;
        if (digit(c))
            v |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v |= unsigned(c - 'A' + 10);
        else
            fail("escape \\u inválido");
    }
    return v;
}

// One UTF-8 sequence, checked: no overlong form, no surrogate, nothing past U+10FFFF.
void JsonReader::utf8(QByteArray& out) {
    const auto byte = [this](qsizetype k) { return uchar(s_[k]); };
    // The lead byte sets the length and the smallest value that length may encode; C0, C1 and F5
    // upward are refused at once. The mask 0x7F >> length keeps 5, 4 or 3 payload bits, so C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9, while F4 90 80 80 gives 0x110000 and fails. The checked
    // bytes are copied unchanged.
    const uchar b = byte(i_);
    int length = 0;
    char32_t low = 0;
    if (b >= 0xC2 && b <= 0xDF)
        length = 2, low = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        length = 3, low = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        length = 4, low = 0x10000;
    else
        fail("UTF-8 inválido");
    if (s_.size() - i_ < length) fail("UTF-8 inválido");
    char32_t c = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i_ + k) & 0xC0) != 0x80) fail("UTF-8 inválido");
        c = (c << 6) | (byte(i_ + k) & 0x3F);
    }
    if (c < low || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) fail("UTF-8 inválido");
    out.append(s_.sliced(i_, length));
    i_ += length;
}

QByteArray JsonReader::string() {
    expect('"');
    QByteArray out;
    for (;;) {
        // A run of plain ASCII at once.
        const qsizetype from = i_;
        while (i_ < s_.size()) {
            const uchar c = uchar(s_[i_]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++i_;
        }
        out.append(s_.sliced(from, i_ - from));
        if (i_ >= s_.size()) fail("texto sem fim");
        const uchar c = uchar(s_[i_]);
        if (c == '"') {
            ++i_;
            opened_ = false;
            return out;
        }
        if (c < 0x20) fail("caractere de controle em texto");
        if (c >= 0x80) {
            utf8(out);
            continue;
        }
        // An escape.
        if (++i_ >= s_.size()) fail("escape incompleto");
        const char e = s_[i_++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t u = hex4();
                if (u >= 0xDC00 && u <= 0xDFFF) fail("surrogate isolado");
                if (u >= 0xD800 && u <= 0xDBFF) {
                    if (s_.size() - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u')
                        fail("surrogate isolado");
                    i_ += 2;
                    const char32_t second = hex4();
                    if (second < 0xDC00 || second > 0xDFFF) fail("surrogate isolado");
                    u = 0x10000 + ((u - 0xD800) << 10) + (second - 0xDC00);
                }
                appendUtf8(out, u);
                break;
            }
            default:
                fail("escape inválido");
        }
    }
}

// Consumes one whole value of any kind and discards member names and contents; each nested object
// or array adds one to depth.
void JsonReader::skip(int depth) {
    if (depth > kMaxDepth) fail("aninhamento profundo demais");
    QByteArray key;
    switch (next()) {
        case Kind::Object:
            beginObject();
            while (member(&key)) skip(depth + 1);
            break;
        case Kind::Array:
            beginArray();
            while (item()) skip(depth + 1);
            break;
        case Kind::String:
            string();
            break;
        case Kind::Number:
            number();
            break;
        case Kind::True:
        case Kind::False:
            boolean();
            break;
        case Kind::Null:
            null();
            break;
    }
}

// Only the four JSON blank characters may follow the value; anything else throws at the offset of
// its first byte.
void JsonReader::end() {
    blanks();
    if (i_ != s_.size()) fail("conteúdo após o valor");
}

}  // namespace plant
