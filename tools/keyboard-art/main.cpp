// keyboard-art POSITIONS OUTDIR
//     Draws keyboard_bg@2x.png, keyboard_hover@2x.png and keyboard_checked@2x.png into OUTDIR from
//     the positions file POSITIONS (its "rect" and "label" attributes).
// keyboard-art --demo POSITIONS IMAGEDIR OUT.png
//     Shows the pictures of IMAGEDIR in the keyboard picture control with two keys checked and one
//     under the mouse, and saves what the window shows to OUT.png.

#include "KeyboardArt.h"

#include "ui/controls/CoordButtonImage.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace keylume;

namespace {

// The order here (background, hover, checked) must match the image array in generate and the three
// setters in demo, because both index into this list.
const char* const kNames[] = {"keyboard_bg@2x.png", "keyboard_hover@2x.png",
                              "keyboard_checked@2x.png"};

// Returns 1 on no keys or on the first PNG that fails to save, leaving any earlier files written;
// returns 0 after all three are saved and the key count and background size are printed.
int generate(const QString& positions, const QString& outDir) {
    const std::vector<tools::ArtKey> keys = tools::readArtKeys(positions);
    if (keys.empty()) {
        std::fprintf(stderr, "keyboard-art: no keys in %s\n", qPrintable(positions));
        return 1;
    }
    const tools::KeyboardArt art = tools::drawKeyboardArt(keys);
    // If the directory cannot be made, the first save below fails and reports the path.
    QDir().mkpath(outDir);
    const QImage* images[] = {&art.background, &art.hover, &art.checked};
    for (int i = 0; i < 3; ++i) {
        const QString path = QDir(outDir).filePath(QString::fromLatin1(kNames[i]));
        if (!images[i]->save(path, "PNG")) {
            std::fprintf(stderr, "keyboard-art: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%zu keys, %dx%d pixels\n", keys.size(), art.background.width(),
                art.background.height());
    return 0;
}

int demo(const QString& positions, const QString& imageDir, const QString& out) {
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #14161B;"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* picture = new ui::CoordButtonImage(&window);
    layout->addWidget(picture);
    const QDir dir(imageDir);
    picture->setBackground(QImage(dir.filePath(QString::fromLatin1(kNames[0]))));
    picture->setHoverImage(QImage(dir.filePath(QString::fromLatin1(kNames[1]))));
    picture->setCheckedImage(QImage(dir.filePath(QString::fromLatin1(kNames[2]))));
    if (!picture->loadPositions(positions.toStdString())) {
        std::fprintf(stderr, "keyboard-art: cannot read %s\n", qPrintable(positions));
        return 1;
    }
    picture->setKeyChecked(0x39, true); // Caps Lock
    picture->setKeyChecked(0x3E, true); // F5
    // The extra 32 pixels cover the 16-pixel layout margin on each side.
    window.resize(picture->sizeHint() + QSize(32, 32));
    window.show();

    // Finds the index of the key whose id is 0x0A, so the hover can target it by rectangle rather
    // than by id.
    int hovered = -1;
    for (int i = 0; i < static_cast<int>(picture->keys().size()); ++i) {
        if (picture->keys()[i].id == 0x0A) // G
            hovered = i;
    }
    // A mouse move sent to the centre of that key's rectangle makes the control light it as
    // hovered. processEvents then lets the repaint happen before grab copies the window.
    const QPointF at = picture->keyRect(hovered).center();
    QMouseEvent move(QEvent::MouseMove, at, picture->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    QApplication::processEvents();

    if (!window.grab().save(out)) {
        std::fprintf(stderr, "keyboard-art: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // mid(1) drops the program name, so demo needs exactly four arguments and generate exactly
    // two; any other count prints usage and exits with 2.
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == QLatin1String("--demo"))
        return demo(args[1], args[2], args[3]);
    if (args.size() == 2)
        return generate(args[0], args[1]);
    std::fprintf(stderr, "usage: keyboard-art POSITIONS OUTDIR\n"
                         "       keyboard-art --demo POSITIONS IMAGEDIR OUT.png\n");
    return 2;
}
