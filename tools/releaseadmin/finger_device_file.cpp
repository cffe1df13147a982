// The device-file build's part of the window: every exchange opens /dev/usb/lp0 by itself, so
// there is nothing to open or give back, and a reconnect only asks for the printer's status.
#include "finger.h"

bool Finger::openPrinter(const QString&)
{
    return true;
}

void Finger::releasePrinter() {}

void Finger::reconnect()
{
    checkStatus();
}
