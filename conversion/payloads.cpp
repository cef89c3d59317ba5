#include "payloads.h"

#include "error_trap.h"

#include <QResource>

#ifdef QM_HAVE_PAYLOADS
static void RegisterPayloads()
{
    static const bool once = [] {
        Q_INIT_RESOURCE(payloads);
        return true;
    }();
    (void)once;
}
#endif

QString PayloadFileName(int id)
{
    switch (id) {
    case kConverterPayload:
        return QStringLiteral("Quillmark.exe");
    case kLibraryPayload:
        return QStringLiteral("DocumentLibrary.dll");
    default:
        return {};
    }
}

QByteArray LoadPayload(int id)
{
#ifdef QM_HAVE_PAYLOADS
    RegisterPayloads();
#endif
    const QResource resource(QStringLiteral(":/CUSTOM/") + QString::number(id));
    if (!resource.isValid() || resource.size() == 0)
        throw StepError(QStringLiteral("This program was built without %1 (resource %2 of type "
                                       "CUSTOM); build the converter and the document library "
                                       "together with it.")
                            .arg(PayloadFileName(id).isEmpty() ? QStringLiteral("the file")
                                                               : PayloadFileName(id))
                            .arg(id));
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                   static_cast<qsizetype>(resource.size()));
}
