#pragma once
// What the run shows on the progress bar while nothing has moved for long: from poll 50 on
// the bar's text gains a "Please wait.. N" counter, and every 150 polls its value moves forward
// by a step, up to a limit.

#include <QString>
#include <optional>

inline constexpr qint32 kCounterFromPoll = 50;
inline constexpr qint32 kValueEveryPolls = 150;

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double x);

struct PollDisplay {
    QString text;
    // Set at polls 50, 200, 350, ...: the value before it is fitted into the bar's range.
    std::optional<double> value;
};

// The display at a poll count of 50 or more, for the bar's text and value at the call and the
// number of documents of the run. Throws StepError("Division by zero") for a total of 0.
PollDisplay DisplayAtPoll(qint32 pollCount, const QString& progressText, qint32 progressValue,
                          qint32 progressTotal);

// A value as the bar shows it: rounded, and kept within the bar's range 0 to 100.
int ShownValue(double value);

// The bar's text while a document of the run takes long: its text, ", " unless empty, and
// "Please wait.. N s" with the seconds it has waited.
QString WaitingText(const QString& progressText, qint64 seconds);
