<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>waterMark</name>
    <message>
        <source>waterMark</source>
        <translation>Watermark</translation>
    </message>
    <message>
        <source>生成水印</source>
        <translation>Create watermark</translation>
    </message>
    <message>
        <source>倾斜角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>字体大小</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>水印文字</source>
        <translation>Watermark text</translation>
    </message>
    <message>
        <source>水印位置和字体</source>
        <translation>Position and font</translation>
    </message>
    <message>
        <source>水印预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>偏转 0 度</source>
        <translation>Angle: 0°</translation>
    </message>
    <message>
        <source>请输入水印文字</source>
        <translation>Enter the watermark text</translation>
    </message>
    <message>
        <source>水印程序出错</source>
        <translation>Watermark program error</translation>
    </message>
    <message>
        <source>图片未载入</source>
        <translation>Image not loaded</translation>
    </message>
    <message>
        <source>预览水印</source>
        <translation>Watermark preview</translation>
    </message>
    <message>
        <source>水印生成成功！</source>
        <translation>Watermark created.</translation>
    </message>
    <message>
        <source>水印生成失败</source>
        <translation>Could not create the watermark</translation>
    </message>
    <message>
        <source>偏转 %1 度</source>
        <translation>Angle: %1°</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
</TS>
