/*
 * Gives the two payload ids their file names and hands out each payload's bytes, which lie between
 * begin and end symbols linked in when QM_HAVE_PAYLOADS is defined; any other id, or an empty or
 * absent payload, makes LoadPayload throw StepError.
 */
#include "payloads.h"

#include "error_trap.h"

#ifdef QM_HAVE_PAYLOADS
extern "C" {
extern const char qm_custom_102_begin[], qm_custom_102_end[];
extern const char qm_custom_103_begin[], qm_custom_103_end[];
}
#endif

QString PayloadFileName(int id)
{
    switch (id) {
    case kLibraryPayload:
        return QStringLiteral("DocumentLibrary.dll");
    case kWorkerPayload:
        return QStringLiteral("QuillmarkWorker.exe");
    default:
        return {};
    }
}

QByteArray LoadPayload(int id)
{
    const char* begin = nullptr;
    const char* end = nullptr;
#ifdef QM_HAVE_PAYLOADS
    if (id == kLibraryPayload) {
        begin = qm_custom_102_begin;
        end = qm_custom_102_end;
    } else if (id == kWorkerPayload) {
        begin = qm_custom_103_begin;
        end = qm_custom_103_end;
    }
#endif
    // Without QM_HAVE_PAYLOADS both pointers stay null, so every id fails here.
    if (!begin || end <= begin)
        throw StepError(QStringLiteral("This program was built without %1 (resource %2 of type "
                                       "CUSTOM); build the worker and the document library "
                                       "together with it.")
                            .arg(PayloadFileName(id).isEmpty() ? QStringLiteral("that file")
                                                               : PayloadFileName(id))
                            .arg(id));
    // Wraps the linked bytes in place, without copying.
    return QByteArray::fromRawData(begin, end - begin);
}
