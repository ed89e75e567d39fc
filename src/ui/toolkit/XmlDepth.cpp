/*
 * Counts element depth with a streaming reader, without building a tree, so a deep document needs
 * no recursion.
 */
#include "ui/toolkit/XmlDepth.h"

#include <QXmlStreamReader>

namespace keylume::ui {

bool nestedDeeperThan(const QByteArray& xml, int maxDepth) {
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // With maxDepth 2, <a><b><c/></b></a> returns true on reaching c, the third level.
            if (++depth > maxDepth)
                return true;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace keylume::ui
