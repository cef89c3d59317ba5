#pragma once
// A main window started on a settings file and a program folder of its own, with scripted
// dialogs. Settings can be stored before the start and read back after it.

#include "form1.h"
#include "scripted_prompts.h"
#include "settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QStandardPaths>
#include <map>
#include <memory>

inline QString ShippedFile(const QString& name)
{
    return qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/shipped/") + name;
}

// The output folder of a first start here: the desktop folder when it exists, else the home
// folder.
inline QString DesktopWithSlash()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return (QDir(desktop).exists() ? desktop : QDir::homePath()) + QLatin1Char('/');
}

class FormFixture : public ::testing::Test {
protected:
    TempDir program;
    TempDir store;
    ScriptedPrompts prompts;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Form1> form;

    QString iniFile() const { return store.file(QStringLiteral("settings.ini")); }

    void preset(const std::map<SettingKey, QString>& values)
    {
        Settings s(iniFile());
        for (const auto& [key, value] : values)
            s.write(key, value);
    }
    // The settings as a fresh reader sees them on disk.
    QString stored(SettingKey key) const
    {
        return Settings(iniFile()).read(key, QStringLiteral("<absent>"));
    }

    void shipCursor()
    {
        ASSERT_TRUE(QFile::copy(ShippedFile(QStringLiteral("HAND-M.CUR")),
                                program.file(QStringLiteral("HAND-M.CUR"))));
    }

    // Starts (or restarts) the program; Window may be a recording subclass.
    template <typename Window = Form1>
    Window& start()
    {
        form.reset();
        settings = std::make_unique<Settings>(iniFile());
        auto window = std::make_unique<Window>(prompts, *settings, program.path());
        Window& ref = *window;
        form = std::move(window);
        return ref;
    }
};

// A pointer move without a pressed button, as the platform sends it.
inline void MoveOver(QWidget* widget, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}
