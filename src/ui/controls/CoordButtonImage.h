#pragma once
// The keyboard picture: a background picture whose rectangular areas, read from a positions file,
// are keys that can be hovered, checked and clicked. A hover picture is copied over the key under
// the mouse and a checked picture over every checked key, rectangle by rectangle. The positions
// file's rectangles are in the pictures' pixels; the control scales the whole picture to its size,
// keeping its shape, and hit-tests through the same mapping.
//
// Owner operations take a key id; kAllKeys changes every key, any other id only the first key with
// that id.

#include "ui/controls/CoordButton.h"
#include "ui/controls/ICoordButtonClickListener.h"
#include "ui/controls/PictureMapping.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

class QTimer;

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace keylume::ui {

class CoordButtonImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int32_t kAllKeys = 0x7FFFFFFF;
    // Selection types: a click checks only its key, or toggles its key; any other value leaves
    // checked states to the owner.
    static constexpr int kSingleSelection = 1;
    static constexpr int kMultipleSelection = 2;

    explicit CoordButtonImage(QWidget* parent = nullptr);
    ~CoordButtonImage() override;

    // The pictures; a null one is not drawn. The first of background, hover and checked that is
    // set gives the size the positions file's rectangles refer to. A picture's device pixel ratio
    // (2 for "name@2x.png") sets the control's natural size. An image passed as a temporary
    // becomes the pixmap in place, so it is not held twice.
    void setBackground(const QPixmap& picture);
    void setBackground(QImage picture) { setBackground(QPixmap::fromImage(std::move(picture))); }
    void setHoverImage(const QPixmap& picture);
    void setHoverImage(QImage picture) { setHoverImage(QPixmap::fromImage(std::move(picture))); }
    void setCheckedImage(const QPixmap& picture);
    void setCheckedImage(QImage picture) {
        setCheckedImage(QPixmap::fromImage(std::move(picture)));
    }
    // The same, with where the picture can be had again. The control then keeps only what it
    // draws at its present size: the full picture goes a moment after it was last needed
    // (letGoOfFullPictures) and comes back from the source when the size changes.
    using PictureSource = std::function<QPixmap()>;
    void setBackground(const QPixmap& picture, PictureSource source);
    void setHoverImage(const QPixmap& picture, PictureSource source);
    void setCheckedImage(const QPixmap& picture, PictureSource source);
    // Lets go of the full pictures that have a source, keeping every piece at the present size.
    // Runs by itself a second after they were last needed.
    void letGoOfFullPictures();
    // Keeps of the hover and checked pictures without a source only the keys' rectangles and
    // drops the rest: only those are ever drawn. Done on the first paint at the latest; call it
    // earlier, once the keys are in place, to free the memory sooner. Keys set afterwards draw
    // only what the rectangles kept cover.
    void cropKeyPictures();

    // Replaces the keys by those of the positions file. False, leaving no keys, when the file is
    // missing or not well-formed.
    bool loadPositions(const std::filesystem::path& path);
    void setKeys(std::vector<CoordButton> keys);

    void setSelectionType(int type) { selectionType_ = type; }
    int selectionType() const { return selectionType_; }

    // Not owned; nullptr for none.
    void setClickListener(ICoordButtonClickListener* listener) { listener_ = listener; }

    void setKeyText(int32_t id, const QString& text);
    void setKeyChecked(int32_t id, bool checked);
    void toggleKey(int32_t id);
    // A copy of the first key with that id.
    std::optional<CoordButton> keyById(int32_t id) const;

    const std::vector<CoordButton>& keys() const { return keys_; }
    // The last key under the mouse: its text, else its name; empty when no key is under it.
    QString toolTipText() const;
    // The index of the first key containing a point in control coordinates, or -1.
    int keyAt(const QPointF& controlPoint) const;
    // Where key index is drawn, in control coordinates.
    QRectF keyRect(int index) const;
    // Presses and releases key index as a click at its centre would (keyboard and assistive use).
    void clickKey(int index);
    // How the pictures' pixels map to the control now, the pictures' size in their pixels, and
    // the background as drawn at the present size (for a control that draws over the picture).
    PictureMapping pictureMapping() const { return mapping(); }
    QSize pictureSize() const;
    const QPixmap& scaledBackground();
    // The full background as set; null while let go of.
    const QPixmap& backgroundPicture() const { return background_.original; }
    // The key the keyboard works on: arrows move it, Space and Enter click it. -1 for none.
    int focusedKey() const { return focusKey_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Picture {
        QPixmap original; // null while let go of (the source brings it back)
        PictureSource source;
        QSize size; // of the original, in its pixels
        double devicePixelRatio = 1.0;
        QPixmap scaled; // the original at the control's size and device pixel ratio, made on use

        bool isNull() const { return size.isEmpty(); }
    };
    // A picture of which only key rectangles are drawn: without a source the whole picture until
    // it is cropped, then one piece per distinct key rectangle; with one, the whole picture until
    // it is let go of, and the pieces as drawn at the present size.
    struct KeyPicture {
        struct Piece {
            QPixmap original; // the rectangle at the picture's resolution; null when let go of
            QPixmap scaled;   // at the control's scale and device pixel ratio, made on use
        };
        QPixmap whole; // null once cropped or let go of
        PictureSource source;
        QSize size; // of the whole picture, in its pixels
        double devicePixelRatio = 1.0;
        std::map<std::array<int, 4>, Piece> pieces;
        double scaledFor = 0; // the scale times device pixel ratio the pieces' scaled copies have

        bool isNull() const { return size.isEmpty(); }
    };

    PictureMapping mapping() const;
    const QPixmap& scaledPicture(Picture& picture);
    void setKeyPicture(KeyPicture& target, const QPixmap& picture, PictureSource source);
    void crop(KeyPicture& picture);
    // Brings back a let-go picture's full pixels; false when there is no way to.
    static bool fetch(Picture& picture);
    static bool fetch(KeyPicture& picture);
    // Starts (again) the countdown to letGoOfFullPictures when something could be let go of.
    void fullPicturesUsed();
    // The piece of the picture for key rectangle r at the control's scale, or null.
    const QPixmap* scaledPiece(KeyPicture& picture, const QRect& r, double factor);
    QPixmap scaledCopy(KeyPicture& picture, const KeyPicture::Piece& piece, const QRect& r,
                       double factor);
    std::vector<QRect> pieceRects(const KeyPicture& picture) const;
    void dropScaledCopies();
    void pictureChanged();
    void updateKey(int index);
    void setHoverAt(std::optional<QPointF> controlPoint);
    void press(int index, uint32_t flags, QPoint at);
    void release(int index, uint32_t flags, QPoint at);
    // The keys an owner operation applies to: every key for kAllKeys, else the first with the id.
    std::vector<int> targets(int32_t id) const;
    void keysChanged();
    void setFocusKey(int index);
    int firstKey() const; // the first key that can be hit, or -1
    // The nearest key from the focused one in the direction (dx, dy), or -1.
    int neighbour(int dx, int dy) const;

    Picture background_;
    QTimer* letGoTimer_ = nullptr; // made with the first source
    KeyPicture hover_;
    KeyPicture checked_;
    std::vector<CoordButton> keys_;
    int selectionType_ = 0;
    ICoordButtonClickListener* listener_ = nullptr;
    int focusKey_ = -1;
};

} // namespace keylume::ui
