#pragma once
// A document list with everything its handlers need: scripted dialogs, a settings file and a
// program folder in a temporary folder, and the window-wide pointer.
#include "app_context.h"
#include "scripted_prompts.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <QTreeWidget>

class ListFixture : public ::testing::Test {
protected:
    ListFixture() { list.setColumnCount(1); }

    void addRows(const QStringList& texts)
    {
        for (const QString& t : texts)
            list.addTopLevelItem(new QTreeWidgetItem(QStringList {t}));
    }
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            out << list.topLevelItem(i)->text(0);
        return out;
    }
    void select(int index) { list.setCurrentItem(list.topLevelItem(index)); }

    TempDir temp;
    ScriptedPrompts prompts;
    Settings settings {temp.file("settings.ini")};
    MousePointer pointer;
    AppContext ctx {{prompts, settings, temp.mkdir("program")}, pointer};
    QTreeWidget list;
};
