#include "KeyboardArt.h"

#include "ui/controls/PositionsFile.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <pugixml.hpp>

#include <algorithm>

namespace keylume::tools {
namespace {

// The palette of the window's dark theme.
const QColor kSurface(0x1D, 0x20, 0x27);
const QColor kBorder(0x32, 0x37, 0x44);
const QColor kText(0xE7, 0xE9, 0xEE);
const QColor kSecondary(0x9A, 0xA3, 0xB2);
const QColor kAccent(0x7C, 0x5C, 0xFF);
const QColor kAccentHover(0x92, 0x7B, 0xFF);

// Sizes in the pictures' pixels (twice the screen's).
constexpr double kCaseInset = 18;
constexpr double kCaseRadius = 30;
constexpr double kCapGap = 5;     // from the key's rectangle to its cap, each side
constexpr double kCapRadius = 12; // the cap's skirt
constexpr double kFaceRadius = 9; // the cap's top face
constexpr double kFontLetter = 26;
constexpr double kFontPair = 21;
constexpr double kFontWord = 19;

enum class Look { Resting, Hover };

QRectF capRect(const ui::CoordButton& key) {
    return QRectF(key.left, key.top, key.right - key.left, key.bottom - key.top)
        .adjusted(kCapGap, kCapGap, -kCapGap, -kCapGap);
}

// The top face sits higher in the cap than its skirt, so the cap reads as raised; a lit cap is
// raised a little more.
QRectF faceRect(const QRectF& cap, Look look) {
    return look == Look::Hover ? cap.adjusted(7, 3, -7, -15) : cap.adjusted(7, 5, -7, -13);
}

QFont legendFont(double pixelSize, bool bold = false) {
    // One font named, so the committed pictures come out the same on every machine that has it.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setBold(bold);
    return font;
}

void drawLegend(QPainter& p, const QRectF& face, const QString& label, Look look) {
    if (label.isEmpty())
        return;
    const bool lit = look == Look::Hover;
    const QColor primary = lit ? QColor(Qt::white) : kText;
    const QColor secondary = lit ? QColor(0xC9, 0xCE, 0xD8) : kSecondary;
    const int bar = label.size() > 1 ? static_cast<int>(label.lastIndexOf(QLatin1Char('|'))) : -1;
    if (bar >= 0) {
        // Two legends: the shifted one above the plain one.
        const QRectF top(face.left(), face.top() + 4, face.width(), face.height() / 2 - 2);
        const QRectF bottom(face.left(), face.center().y() - 2, face.width(),
                            face.height() / 2 - 2);
        p.setFont(legendFont(kFontPair));
        p.setPen(secondary);
        p.drawText(top, Qt::AlignCenter, label.left(bar));
        p.setPen(primary);
        p.drawText(bottom, Qt::AlignCenter, label.mid(bar + 1));
        return;
    }
    const bool single = label.size() == 1;
    p.setFont(legendFont(single ? kFontLetter : kFontWord));
    p.setPen(single ? primary : secondary);
    p.drawText(face.adjusted(4, 0, -4, 0), Qt::AlignCenter, label);
}

void drawCap(QPainter& p, const ArtKey& art, Look look) {
    const QRectF cap = capRect(art.key);
    if (cap.isEmpty())
        return;
    const bool lit = look == Look::Hover;

    // A soft shadow below the cap.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(cap.adjusted(-i, -i + 3, i, i + 3), kCapRadius + i, kCapRadius + i);
    }

    // The skirt: the cap's sides, seen round the top face.
    p.setPen(QPen(lit ? QColor(0x5A, 0x61, 0x74) : kBorder, 2));
    p.setBrush(lit ? QColor(0x2A, 0x2E, 0x38) : QColor(0x18, 0x1A, 0x20));
    p.drawRoundedRect(cap.adjusted(1, 1, -1, -1), kCapRadius, kCapRadius);

    // The top face, lit from above.
    const QRectF face = faceRect(cap, look);
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    g.setColorAt(0, lit ? QColor(0x48, 0x4E, 0x5D) : QColor(0x2C, 0x30, 0x3A));
    g.setColorAt(1, lit ? QColor(0x3C, 0x41, 0x4E) : QColor(0x25, 0x28, 0x31));
    p.setPen(QPen(lit ? QColor(0x6A, 0x71, 0x84) : QColor(0x36, 0x3A, 0x46), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(face, kFaceRadius, kFaceRadius);

    drawLegend(p, face, art.label, look);
}

// A bound key: an accent ring round the cap, a faint accent tint on the face and a dot in its
// top right corner. Transparent elsewhere, so the cap below (resting or lit) shows through.
void drawCheckMark(QPainter& p, const ArtKey& art) {
    const QRectF cap = capRect(art.key);
    if (cap.isEmpty())
        return;
    p.setBrush(Qt::NoBrush);
    QColor glow = kAccent;
    glow.setAlpha(70);
    p.setPen(QPen(glow, 6));
    p.drawRoundedRect(cap.adjusted(-1, -1, 1, 1), kCapRadius + 1, kCapRadius + 1);
    p.setPen(QPen(kAccent, 3.5));
    p.drawRoundedRect(cap.adjusted(1.5, 1.5, -1.5, -1.5), kCapRadius - 1, kCapRadius - 1);

    const QRectF face = faceRect(cap, Look::Resting);
    QColor tint = kAccent;
    tint.setAlpha(30);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(face, kFaceRadius, kFaceRadius);

    const QPointF dot(face.right() - 11, face.top() + 11);
    p.setBrush(kAccentHover);
    p.drawEllipse(dot, 6, 6);
}

void drawCase(QPainter& p, QSize size) {
    const QRectF outline = QRectF(QPointF(0, 0), QSizeF(size))
                               .adjusted(kCaseInset, kCaseInset, -kCaseInset, -kCaseInset);
    for (int i = 6; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(outline.adjusted(-i * 2, -i * 2 + 4, i * 2, i * 2 + 4),
                          kCaseRadius + i * 2, kCaseRadius + i * 2);
    }
    QLinearGradient g(outline.topLeft(), outline.bottomLeft());
    g.setColorAt(0, kSurface.lighter(108));
    g.setColorAt(1, kSurface.darker(112));
    p.setPen(QPen(kBorder, 2));
    p.setBrush(g);
    p.drawRoundedRect(outline, kCaseRadius, kCaseRadius);
    // A thin highlight along the top edge.
    p.setPen(QPen(QColor(255, 255, 255, 14), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outline.adjusted(3, 3, -3, -3), kCaseRadius - 3, kCaseRadius - 3);
}

// The name and three lock lights in the free space right of the top row, when there is room.
void drawBadge(QPainter& p, const std::vector<ArtKey>& keys, QSize size) {
    int top = keys.front().key.top;
    for (const ArtKey& k : keys)
        top = std::min(top, k.key.top);
    int rowRight = 0;
    int rowBottom = top;
    int unit = keys.front().key.bottom - keys.front().key.top;
    for (const ArtKey& k : keys) {
        if (k.key.top == top) {
            rowRight = std::max(rowRight, k.key.right);
            rowBottom = std::max(rowBottom, k.key.bottom);
        }
    }
    const double left = rowRight + unit / 2.0;
    const double right = size.width() - keys.front().key.left;
    if (right - left < 3 * unit)
        return;
    const QRectF area(left, top, right - left, rowBottom - top);

    QFont font = legendFont(22, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    p.setFont(font);
    p.setPen(kSecondary);
    p.drawText(area.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("KEYLUME"));

    const double y = area.center().y();
    for (int i = 0; i < 3; ++i) {
        const QPointF c(area.right() - 14 - i * 34, y);
        p.setPen(QPen(kBorder, 2));
        p.setBrush(QColor(0x14, 0x16, 0x1B));
        p.drawEllipse(c, 7, 7);
    }
}

QImage blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

std::vector<ArtKey> readArtKeys(const QString& positionsFile) {
    QFile file(positionsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), static_cast<size_t>(text.size())))
        return {};
    std::vector<ui::CoordButton> keys = ui::positionsFromDocument(doc);
    std::vector<ArtKey> art;
    size_t i = 0;
    for (pugi::xml_node node : doc.child("positions").children()) {
        if (node.type() != pugi::node_element || i >= keys.size())
            continue;
        art.push_back({keys[i++], QString::fromUtf8(node.attribute("label").value())});
    }
    return art;
}

KeyboardArt drawKeyboardArt(const std::vector<ArtKey>& keys) {
    if (keys.empty())
        return {};
    int left = keys.front().key.left, top = keys.front().key.top, right = 0, bottom = 0;
    for (const ArtKey& k : keys) {
        left = std::min(left, k.key.left);
        top = std::min(top, k.key.top);
        right = std::max(right, k.key.right);
        bottom = std::max(bottom, k.key.bottom);
    }
    const QSize size(right + left, bottom + top);

    KeyboardArt art{blank(size), blank(size), blank(size)};
    {
        QPainter p(&art.background);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawCase(p, size);
        drawBadge(p, keys, size);
        for (const ArtKey& k : keys)
            drawCap(p, k, Look::Resting);
    }
    {
        QPainter p(&art.hover);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (const ArtKey& k : keys)
            drawCap(p, k, Look::Hover);
    }
    {
        QPainter p(&art.checked);
        p.setRenderHint(QPainter::Antialiasing);
        for (const ArtKey& k : keys)
            drawCheckMark(p, k);
    }
    return art;
}

} // namespace keylume::tools
