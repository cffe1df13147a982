<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>devchannel</name>
    <message>
        <source>打印机连接成功！</source>
        <translation>Printer connected.</translation>
    </message>
    <message>
        <source>打印机正在预热请稍候！</source>
        <translation>The printer is warming up. Please wait.</translation>
    </message>
    <message>
        <source>打印机忙，请稍候……</source>
        <translation>The printer is busy. Please wait…</translation>
    </message>
    <message>
        <source>正在连接打印机……</source>
        <translation>Connecting to the printer…</translation>
    </message>
    <message>
        <source>打印机连接失败</source>
        <translation>Could not connect to the printer</translation>
    </message>
    <message>
        <source>打印机链接成功！</source>
        <translation>Printer connected.</translation>
    </message>
    <message>
        <source>正在链接打印机……</source>
        <translation>Connecting to the printer…</translation>
    </message>
    <message>
        <source>打印机链接失败</source>
        <translation>Could not connect to the printer</translation>
    </message>
</context>
</TS>
