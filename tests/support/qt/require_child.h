// Window tests find widgets by object name, as the forms bind them; a name that is missing is a
// broken form, so the test stops at once instead of failing later on a null pointer.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

template <typename W>
W* requireChild(const QObject* parent, const char* name)
{
    W* found = parent->findChild<W*>(QString::fromLatin1(name));
    if (found == nullptr)
        qFatal("no widget %s", name);
    return found;
}
