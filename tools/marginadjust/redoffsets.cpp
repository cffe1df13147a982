#include "redoffsets.h"

#include <QList>
#include <QString>

#include <array>

namespace {

struct ClipField {
    const char* prefix;
    double RedOffsets::*value;
};

// Tested in this order: "redtopclip:" must not shadow "B5redtopclip:", and it
// cannot, since a field must start with the prefix.
constexpr std::array<ClipField, 4> kClipFields{{
    {"redtopclip:", &RedOffsets::a4Top},
    {"redleftclip:", &RedOffsets::a4Left},
    {"B5redtopclip:", &RedOffsets::b5Top},
    {"B5redleftclip:", &RedOffsets::b5Left},
}};

constexpr std::array<int, 5> kStepOfIndex{-2, -1, 0, 1, 2};

} // namespace

void readMonitorAnswer(const QByteArray& answer, RedOffsets& offsets)
{
    for (const QByteArray& field : answer.split(',')) {
        for (const ClipField& clip : kClipFields) {
            if (!field.startsWith(clip.prefix))
                continue;
            // toDouble gives 0 for anything that is not a number ("3;" included).
            offsets.*clip.value = field.split(':').value(1).toDouble();
            break;
        }
    }
}

int stepOfIndex(int comboIndex)
{
    if (comboIndex < 0 || comboIndex >= static_cast<int>(kStepOfIndex.size()))
        return 0;
    return kStepOfIndex[static_cast<std::size_t>(comboIndex)];
}

QByteArray offsetCommand(const QByteArray& key, double value)
{
    const QString sign = value >= 0 ? QStringLiteral("+") : QString();
    const QString text = QString::fromLatin1(key) + sign + QStringLiteral("%1").arg(value) + u';';
    return text.toLatin1();
}
