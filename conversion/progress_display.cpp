/*
 * Builds the progress bar's text and value while a wait drags on: DisplayAtPoll adds a "Please
 * wait.. N" counter to the caller's text, and every 150 counts nudges the value by a tenth of one
 * document's share, under a cap. ShownValue then rounds and clamps that value for the bar.
 */
#include "progress_display.h"

#include "error_trap.h"

#include <algorithm>
#include <cmath>

double RoundHalfEven(double x)
{
    // The default rounding mode rounds halves to the even neighbour.
    return std::nearbyint(x);
}

PollDisplay DisplayAtPoll(qint32 pollCount, const QString& progressText, qint32 progressValue,
                          qint32 progressTotal)
{
    const qint32 counter = pollCount - kCounterFromPoll;
    PollDisplay display;
    display.text = progressText;
    if (!progressText.isEmpty())
        display.text += QStringLiteral(", ");
    display.text += QStringLiteral("Please wait.. ") + QString::number(counter);
    if (counter % kValueEveryPolls == 0) {
        if (progressTotal == 0)
            throw StepError(QStringLiteral("Division by zero"));
        const double share = 100.0 / progressTotal;
        // Example with a total of 4 and a value of 40: share is 25, step is round(2.5) = 2, and
        // limit is round(63) = 63. At counter 150, v is 42.
        const double step = RoundHalfEven(share / 10);
        const double limit = RoundHalfEven(share + progressValue - step);
        const double v = static_cast<double>(counter) / kValueEveryPolls * step + progressValue;
        display.value = v >= limit ? limit : v;
    }
    return display;
}

int ShownValue(double value)
{
    return static_cast<int>(std::clamp(RoundHalfEven(value), 0.0, 100.0));
}

QString WaitingText(const QString& progressText, qint64 seconds)
{
    QString text = progressText;
    if (!text.isEmpty())
        text += QStringLiteral(", ");
    return text + QStringLiteral("Please wait.. %1 s").arg(seconds);
}
