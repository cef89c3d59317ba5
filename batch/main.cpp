// quillmark-batch: converts many documents to TIFF through warm conversion workers.
#include <QCoreApplication>

#include "batch_command.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The worker beside this program, never one found on a search path.
    return RunBatchCommand(app.arguments(), QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/QuillmarkWorker.exe"));
}
