// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/SvgRender.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kMaxSvgBytes = 16 * 1024 * 1024;
constexpr int kMaxSvgElements = 100'000;
// An SVG without a target (the viewer at full size) is drawn at most this large.
constexpr int kMaxNaturalSide = 4096;
constexpr qsizetype kSniffBytes = 4096;

QImage Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

// Qt SVG reads the file an <image> names from the disk: a harvested
// document must not pull in the user's files (or block on a FIFO).
bool IsExternalReference(QStringView name, QStringView value)
{
    if (name != u"href")
        return false;
    const QStringView v = value.trimmed();
    return !v.startsWith(u'#') && !v.startsWith(u"data:", Qt::CaseInsensitive);
}

// Checks the document in one pass; true when it is acceptable.
// `external` tells whether references to other files must be dropped.
bool CheckDocument(const QByteArray &data, bool &external, QString &error)
{
    QXmlStreamReader reader(data);
    int elements = 0;
    external = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (++elements > kMaxSvgElements) {
            error = u"SVG document too complex"_s;
            return false;
        }
        for (const QXmlStreamAttribute &a : reader.attributes())
            external = external || IsExternalReference(a.name(), a.value());
    }
    if (reader.hasError()) {
        error = u"damaged SVG document: "_s + reader.errorString();
        return false;
    }
    return elements > 0;
}

// The document again without its references to other files. Entities are
// expanded by the reader (within its bound) and written out as text.
QByteArray DropExternalReferences(const QByteArray &data)
{
    QByteArray out;
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    QXmlStreamWriter writer(&out);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : reader.attributes())
                if (!IsExternalReference(a.name().mid(a.name().lastIndexOf(u':') + 1), a.value()))
                    writer.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
    }
    return reader.hasError() ? QByteArray() : out;
}

QSize RenderSize(QSizeF natural, int targetSide)
{
    const double longer = std::max(natural.width(), natural.height());
    const double side = targetSide > 0 ? targetSide : std::min(longer, double(kMaxNaturalSide));
    const double scale = side / longer;
    return QSize(std::max(1, int(std::lround(natural.width() * scale))),
                 std::max(1, int(std::lround(natural.height() * scale))));
}

} // namespace

bool IsSvgHeader(const QByteArray &data)
{
    QByteArrayView head = QByteArrayView(data).first(std::min(data.size(), kSniffBytes));
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    head = head.trimmed();
    return head.startsWith('<') && head.indexOf("<svg") >= 0;
}

QImage RenderSvg(const QByteArray &data, int targetSide, QSize *natural, QString *error, qint64 maxPixels)
{
    // Text needs the font database, which only a GUI application has (the
    // command-line harvest runs without one).
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Fail(error, u"SVG needs a graphical session"_s);
    if (data.size() > kMaxSvgBytes)
        return Fail(error, u"SVG document too large"_s);
    if (!IsSvgHeader(data))
        return Fail(error, u"not an SVG document"_s);
    bool external = false;
    QString why;
    if (!CheckDocument(data, external, why))
        return Fail(error, why.isEmpty() ? u"damaged SVG document"_s : why);
    const QByteArray document = external ? DropExternalReferences(data) : data;
    QSvgRenderer renderer;
    if (document.isEmpty() || !renderer.load(document) || !renderer.isValid())
        return Fail(error, u"damaged SVG document"_s);
    QSizeF own = renderer.defaultSize();
    if (own.isEmpty())
        own = renderer.viewBoxF().size();
    if (own.isEmpty() || !std::isfinite(own.width()) || !std::isfinite(own.height()))
        own = QSizeF(1, 1);
    const QSize size = RenderSize(own, targetSide);
    if (natural)
        *natural = QSize(std::max(1, int(std::min(std::ceil(own.width()), 1e9))),
                         std::max(1, int(std::min(std::ceil(own.height()), 1e9))));
    if (qint64(size.width()) * size.height() > maxPixels)
        return Fail(error, u"picture too large"_s);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return Fail(error, u"out of memory"_s);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}
