// quillmark-batch: converts many documents to TIFF through warm conversion workers.
#include <QCoreApplication>

#include "batch_command.h"
#include "installed_layout.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The worker beside this program, or installed for it; never one found on a search path.
    return RunBatchCommand(app.arguments(),
                           HelperProgramsFolder(QCoreApplication::applicationDirPath()) +
                               QStringLiteral("/QuillmarkWorker.exe"));
}
