#pragma once
// Ctrl-C, SIGTERM and SIGHUP as an event of the Qt loop. The handler only writes the signal's
// number into a pipe; everything else happens in the loop, where stopping the workers is safe.

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // True once a stop signal arrived, even before the loop has seen it.
    static bool requested();

signals:
    void stopRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier* notifier_ = nullptr;
};
