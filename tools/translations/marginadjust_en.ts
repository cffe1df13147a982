<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MarginAdjustment</name>
    <message>
        <source>MarginAdjustment</source>
        <translation>Margin Adjustment</translation>
    </message>
    <message>
        <source>打印机设置</source>
        <translation>Printer settings</translation>
    </message>
    <message>
        <source>边距微调</source>
        <translation>Red margin fine-tuning</translation>
    </message>
    <message>
        <source>A4 红色顶边距：</source>
        <translation>A4 red top margin:</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>A4 红色左边距：</source>
        <translation>A4 red left margin:</translation>
    </message>
    <message>
        <source>B5 红色顶边距：</source>
        <translation>B5 red top margin:</translation>
    </message>
    <message>
        <source>B5 红色左边距：</source>
        <translation>B5 red left margin:</translation>
    </message>
    <message>
        <source>C16K红色顶边距：</source>
        <translation>C16K red top margin:</translation>
    </message>
    <message>
        <source>C16K红色左边距：</source>
        <translation>C16K red left margin:</translation>
    </message>
    <message>
        <source>状态：</source>
        <translation>State</translation>
    </message>
    <message>
        <source>查找打印机失败，请检查打印机USB连接状况</source>
        <translation>Printer not found. Check the printer&apos;s USB connection.</translation>
    </message>
    <message>
        <source>打印机连接异常！</source>
        <translation>The printer connection has a problem.</translation>
    </message>
    <message>
        <source>连接成功！</source>
        <translation>Connected.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>设置A4红色顶边距成功！</source>
        <translation>A4 red top margin set.</translation>
    </message>
    <message>
        <source>设置A4红色顶边距失败！</source>
        <translation>Could not set the A4 red top margin.</translation>
    </message>
    <message>
        <source>设置A4红色左边距成功！</source>
        <translation>A4 red left margin set.</translation>
    </message>
    <message>
        <source>设置A4红色左边距失败！</source>
        <translation>Could not set the A4 red left margin.</translation>
    </message>
    <message>
        <source>设置B5红色顶边距成功！</source>
        <translation>B5 red top margin set.</translation>
    </message>
    <message>
        <source>设置B5红色顶边距失败！</source>
        <translation>Could not set the B5 red top margin.</translation>
    </message>
    <message>
        <source>设置B5红色左边距成功！</source>
        <translation>B5 red left margin set.</translation>
    </message>
    <message>
        <source>设置B5红色左边距失败！</source>
        <translation>Could not set the B5 red left margin.</translation>
    </message>
    <message>
        <source>设置C16K红色顶边距成功！</source>
        <translation>C16K red top margin set.</translation>
    </message>
    <message>
        <source>设置C16K红色顶边距失败！</source>
        <translation>Could not set the C16K red top margin.</translation>
    </message>
    <message>
        <source>设置C16K红色左边距成功！</source>
        <translation>C16K red left margin set.</translation>
    </message>
    <message>
        <source>设置C16K红色左边距失败！</source>
        <translation>Could not set the C16K red left margin.</translation>
    </message>
</context>
</TS>
