#include "cursor_file.h"

#include "error_trap.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>
#include <optional>

namespace {

// A cursor file starts like an icon file with type 2; its first directory entry holds the hot
// spot where an icon keeps its planes and bit count.
std::optional<QPoint> cursorHotSpot(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(14);
    if (head.size() < 14)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    if (qFromLittleEndian<quint16>(bytes) != 0 || qFromLittleEndian<quint16>(bytes + 2) != 2)
        return std::nullopt;
    return QPoint(qFromLittleEndian<quint16>(bytes + 10), qFromLittleEndian<quint16>(bytes + 12));
}

}  // namespace

QCursor LoadCursorFile(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw StepError(
            QStringLiteral("Cannot load the pointer image %1: %2").arg(path, reader.errorString()));
    const std::optional<QPoint> hotSpot = cursorHotSpot(path);
    if (hotSpot && image.rect().contains(*hotSpot))
        return QCursor(QPixmap::fromImage(image), hotSpot->x(), hotSpot->y());
    return QCursor(QPixmap::fromImage(image));
}
