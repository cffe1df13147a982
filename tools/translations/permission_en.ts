<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>permission</name>
    <message>
        <source>您已加入 %1 组，但当前登录尚未生效：请注销后重新登录。</source>
        <translation>You were added to the group %1 after you logged in, so it does not count yet: log out and log in again.</translation>
    </message>
    <message>
        <source>您不是 %1 组的成员：请管理员运行 sudo adduser %2 %1，然后注销并重新登录。</source>
        <translation>You are not a member of the group %1: ask an administrator to run sudo adduser %2 %1, then log out and log in again.</translation>
    </message>
    <message>
        <source>%1 不存在：请重新安装 velqor-tb7350dn-driver 软件包，或以 root 身份运行 %2。</source>
        <translation>%1 is missing: reinstall the package velqor-tb7350dn-driver, or run %2 as root.</translation>
    </message>
    <message>
        <source>%1 所在的文件系统是只读的。</source>
        <translation>%1 is on a read-only file system.</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>没有修改 %1 的权限。</source>
        <translation>You may not change %1. </translation>
    </message>
    <message>
        <source>没有修改 %1 的权限：请管理员以 root 身份运行 %2，恢复安装时的所有者和权限。</source>
        <translation>You may not change %1: ask an administrator to run %2 as root, which restores the owners and modes of the install.</translation>
    </message>
    <message>
        <source>没有使用打印机 %1 的权限。</source>
        <translation>You may not use the printer %1. </translation>
    </message>
    <message>
        <source>请管理员检查它的所有者和权限。</source>
        <translation>Ask an administrator to check its owner and mode.</translation>
    </message>
</context>
</TS>
