// A bare window carrying the channel, as the tools' windows do, for the channel tests.
#pragma once

#include <QLabel>
#include <QWidget>

#include "device_channel.h"
#include "window_seams.h"

class ChannelWindow : public QWidget, public devchannel::DeviceChannel {
public:
    explicit ChannelWindow(devchannel::ChannelProfile profile)
        : DeviceChannel(std::move(profile)), informationAdmin(new QLabel(this))
    {
        attachStatusLine(toolwindow::statusLine(informationAdmin, this));
    }
    QLabel* informationAdmin;
};
