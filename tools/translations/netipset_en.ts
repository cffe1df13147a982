<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>netIpSet</name>
    <message>
        <source>netIpSet</source>
        <translation>Network Setup</translation>
    </message>
    <message>
        <source>打印机IP</source>
        <translation>Printer IP</translation>
    </message>
    <message>
        <source>查找打印机</source>
        <translation>Find printer</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>子网掩码</source>
        <translation>Mask</translation>
    </message>
    <message>
        <source>默认网关</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>网络打印机IP设置</source>
        <translation>Network printer IP settings</translation>
    </message>
    <message>
        <source>设置打印机IP</source>
        <translation>Set printer IP</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>添加网络打印机</source>
        <translation>Add printer</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>查找打印机失败，请检查打印机USB连接状况或添加网络打印机</source>
        <translation>Printer not found. Check the printer&apos;s USB connection, or add a network printer.</translation>
    </message>
    <message>
        <source>打印机USB连接正常</source>
        <translation>Printer connected over USB</translation>
    </message>
    <message>
        <source>请检查IP地址是否正确：只能是四段0到255的数字</source>
        <translation>Check the IP address: it must be four numbers from 0 to 255</translation>
    </message>
    <message>
        <source>USB未连接打印机，请输入打印机IP，添加网络打印机</source>
        <translation>No printer on USB. Enter the printer&apos;s IP address to add a network printer.</translation>
    </message>
    <message>
        <source>获取当前打印机IP地址失败！</source>
        <translation>Could not read the printer&apos;s IP address.</translation>
    </message>
    <message>
        <source>获取当前打印机IP地址成功！</source>
        <translation>Read the printer&apos;s IP address.</translation>
    </message>
    <message>
        <source>请输入IP地址</source>
        <translation>Enter the IP address</translation>
    </message>
    <message>
        <source>请检查IP地址是否正确</source>
        <translation>Check the IP address</translation>
    </message>
    <message>
        <source>请检查IP地址是否正确：不能含有负号</source>
        <translation>Check the IP address: it must not contain a minus sign</translation>
    </message>
    <message>
        <source>请输入子网掩码</source>
        <translation>Enter the subnet mask</translation>
    </message>
    <message>
        <source>请检查子网掩码是否正确</source>
        <translation>Check the subnet mask</translation>
    </message>
    <message>
        <source>请检查子网掩码是否正确：不能含有负号</source>
        <translation>Check the subnet mask: it must not contain a minus sign</translation>
    </message>
    <message>
        <source>请输入默认网关</source>
        <translation>Enter the default gateway</translation>
    </message>
    <message>
        <source>请检查默认网关是否正确</source>
        <translation>Check the default gateway</translation>
    </message>
    <message>
        <source>请检查默认网关是否正确：不能含有负号</source>
        <translation>Check the default gateway: it must not contain a minus sign</translation>
    </message>
    <message>
        <source>网络打印机设置失败，请检查打印机USB连接！</source>
        <translation>Could not set up the network printer. Check the printer&apos;s USB connection.</translation>
    </message>
    <message>
        <source>添加网络打印机失败：%1</source>
        <translation>Could not add the network printer: %1</translation>
    </message>
    <message>
        <source>网络打印机已添加，但设为默认打印机失败：%1</source>
        <translation>Network printer added, but it could not be made the default printer: %1</translation>
    </message>
    <message>
        <source>添加网络打印机成功！</source>
        <translation>Network printer added.</translation>
    </message>
</context>
<context>
    <name>networkqueue</name>
    <message>
        <source>%1: 超时</source>
        <translation>%1: timed out</translation>
    </message>
</context>
</TS>
