#include "form1.h"
#include "qt_prompts.h"
#include "settings.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Settings settings;
    QtPrompts prompts;
    Form1 window(prompts, settings, QCoreApplication::applicationDirPath());
    prompts.setOwner(&window);
    window.show();
    return app.exec();
}
