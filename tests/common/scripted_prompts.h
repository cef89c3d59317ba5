#pragma once
// Prompts for tests: every call is recorded, answers come from queues set up by the test.
// A call with no answer queued gets the harmless one (No, cancel, empty), so no test can
// ever wait in a dialog.
#include "prompts.h"

#include <QStringList>
#include <deque>
#include <functional>

struct PromptCall {
    QString kind;   // "message", "question", "errorReport", "input", "openFiles", "pickFolder",
                    // "openFolder"
    QString text;   // the message, prompt, title or path
    QString extra;  // input: default text; pickFolder: start folder; openFiles: filters;
                    // message: its details and, after a line "--", its extra button
};

class ScriptedPrompts : public Prompts {
public:
    std::vector<PromptCall> calls;
    std::deque<bool> questionAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<QStringList> openFilesAnswers;
    std::deque<QString> pickFolderAnswers;
    std::deque<bool> extraButtonAnswers;  // a message's extra button pressed
    // Runs inside a message or report, as if the user did something while it was open.
    std::function<void(const PromptCall&)> onCall;

    void message(const QString& text) override { record({"message", text, {}}); }
    bool messageWithDetails(const QString& text, const QString& details,
                            const QString& extraButton) override
    {
        record(
            {"message", text,
             extraButton.isEmpty() ? details : details + QStringLiteral("\n--\n") + extraButton});
        return !extraButton.isEmpty() && pop(extraButtonAnswers, false);
    }
    bool question(const QString& text) override
    {
        record({"question", text, {}});
        return pop(questionAnswers, false);
    }
    void errorReport(const QString& text) override { record({"errorReport", text, {}}); }
    std::optional<QString> input(const QString& prompt, const QString& defaultText) override
    {
        record({"input", prompt, defaultText});
        return pop(inputAnswers, std::optional<QString>());
    }
    QStringList openFiles(const OpenFilesRequest& request) override
    {
        record({"openFiles", request.title, request.filters.join(";;")});
        return pop(openFilesAnswers, QStringList());
    }
    QString pickFolder(const QString& title, const QString& startFolder) override
    {
        record({"pickFolder", title, startFolder});
        return pop(pickFolderAnswers, QString());
    }
    void openFolder(const QString& path) override { record({"openFolder", path, {}}); }

    QStringList texts(const QString& kind) const
    {
        QStringList out;
        for (const auto& c : calls)
            if (c.kind == kind)
                out << c.text;
        return out;
    }

private:
    void record(PromptCall call)
    {
        calls.push_back(call);
        if (onCall)
            onCall(call);
    }
    // GCC 12 at -O2 takes the moved-from optional<QString> for uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    template <typename T>
    static T pop(std::deque<T>& q, T fallback)
    {
        if (!q.empty()) {
            fallback = std::move(q.front());
            q.pop_front();
        }
        return fallback;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
};
