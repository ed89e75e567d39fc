#include "ui/toolkit/Attributes.h"

#include "config/NumberReaders.h"

#include <QVariant>

namespace keylume::ui {
namespace {

// White space and digits as "%d" knows them in the C locale: ASCII only, so that a full-width
// digit or a thin space in a layout is not quietly read as something else.
bool isAsciiSpace(QChar c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Where the digits start once white space and a sign are skipped.
qsizetype digitsStart(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && isAsciiSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    return i;
}

// The leading integer of `text` as sscanf's "%d" reads it; nullopt when there is none.
std::optional<int32_t> scanDecimal(QStringView text, qsizetype& pos) {
    qsizetype i = pos;
    while (i < text.size() && isAsciiSpace(text[i]))
        ++i;
    qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i >= text.size() || !isAsciiDigit(text[i]))
        return std::nullopt;
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i;
    pos = i;
    return readSignedDecimal(text.mid(start, i - start).toString().toStdString());
}

} // namespace

int32_t readAttributeNumber(QStringView text) {
    const std::string utf8 = text.toString().toStdString();
    const qsizetype at = digitsStart(text);
    const bool hex =
        at + 1 < text.size() && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X');
    return hex ? readSignedHex(utf8) : readSignedDecimal(utf8);
}

QPoint readAttributePoint(QStringView text, QPoint fallback) {
    QPoint out = fallback;
    qsizetype pos = 0;
    auto x = scanDecimal(text, pos);
    if (!x)
        return out;
    out.setX(*x);
    if (pos >= text.size() || text[pos] != u',')
        return out;
    ++pos;
    if (auto y = scanDecimal(text, pos))
        out.setY(*y);
    return out;
}

bool ControlAttributes::has(const char* name) const {
    return control_.property(name).isValid();
}

QString ControlAttributes::text(const char* name) const {
    return control_.property(name).toString();
}

int32_t ControlAttributes::number(const char* name, int32_t fallback) const {
    return has(name) ? readAttributeNumber(text(name)) : fallback;
}

QPoint ControlAttributes::point(const char* name, QPoint fallback) const {
    return has(name) ? readAttributePoint(text(name), fallback) : fallback;
}

} // namespace keylume::ui
