// The red plane's offsets against the black one, as the printer counts them
// (one unit is a step of 0.1 on the dialog's scale).
#pragma once

#include <QByteArray>

struct RedOffsets {
    double a4Top = 0;
    double b5Top = 0;
    double a4Left = 0;
    double b5Left = 0;
    double c16kTop = 0;
    double c16kLeft = 0;
};

// Takes the four clip fields of a "monitor?" answer into `offsets`; every other
// field, and the 16K values, are left alone.
void readMonitorAnswer(const QByteArray& answer, RedOffsets& offsets);

// The offset units that a step combo box entry adds (entries "-0.2" .. "+0.2").
int stepOfIndex(int comboIndex);

// "RedFeedOffSet=+3;" and the like: the key, "+" for values of 0 or more, the
// value in Qt's default number format, ";", as Latin-1 bytes.
QByteArray offsetCommand(const QByteArray& key, double value);
