<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Finger</name>
    <message>
        <source>指纹管理</source>
        <translation>Fingerprint Manager</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>管理员</source>
        <translation>Admin</translation>
    </message>
    <message>
        <source>管理员密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>重新链接打印机</source>
        <translation>Reconnect printer</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Set password</translation>
    </message>
    <message>
        <source>注册指纹</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>姓名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>现有指纹</source>
        <translation>Stored</translation>
    </message>
    <message>
        <source>已存指纹</source>
        <translation>Stored</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>验证</source>
        <translation>Identify</translation>
    </message>
    <message>
        <source>删除指纹</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除全部</source>
        <translation>Delete all</translation>
    </message>
    <message>
        <source>指纹打印开关</source>
        <translation>Release</translation>
    </message>
    <message>
        <source>开启指纹功能</source>
        <translation>Release on</translation>
    </message>
    <message>
        <source>关闭指纹功能</source>
        <translation>Release off</translation>
    </message>
    <message>
        <source>打印机链接异常！</source>
        <translation>The printer connection has a problem.</translation>
    </message>
    <message>
        <source>请稍候……</source>
        <translation>Please wait…</translation>
    </message>
    <message>
        <source>您是否要删除%1的指纹？</source>
        <translation>Delete the fingerprint of %1?</translation>
    </message>
    <message>
        <source>打印机USB连接异常！</source>
        <translation>The printer&apos;s USB connection has a problem.</translation>
    </message>
    <message>
        <source>请放手指!</source>
        <translation>Place your finger!</translation>
    </message>
    <message>
        <source>您是否要删除该指纹??</source>
        <translation>Delete this fingerprint?</translation>
    </message>
    <message>
        <source>指纹操作成功！</source>
        <translation>Fingerprint operation done.</translation>
    </message>
    <message>
        <source>指纹操作失败！</source>
        <translation>Fingerprint operation failed.</translation>
    </message>
    <message>
        <source>查找打印机失败，请检查打印机USB连接!</source>
        <translation>Printer not found. Check the printer&apos;s USB connection!</translation>
    </message>
    <message>
        <source>请验证管理员身份</source>
        <translation>Please log in as administrator</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>查找打印机失败，请检查打印机连接状况</source>
        <translation>Printer not found. Check the printer&apos;s connection.</translation>
    </message>
    <message>
        <source>打印机连接异常！</source>
        <translation>The printer connection has a problem.</translation>
    </message>
    <message>
        <source>指纹注册与验证</source>
        <translation>Register and identify fingerprints</translation>
    </message>
    <message>
        <source>指纹删除</source>
        <translation>Delete fingerprints</translation>
    </message>
    <message>
        <source>刷新失败</source>
        <translation>Refresh failed</translation>
    </message>
    <message>
        <source>打印机错误</source>
        <translation>Printer error</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>刷新失败，请重试!</source>
        <translation>Refresh failed. Please try again!</translation>
    </message>
    <message>
        <source>刷新成功！</source>
        <translation>List refreshed.</translation>
    </message>
    <message>
        <source>刷新失败！</source>
        <translation>Refresh failed.</translation>
    </message>
    <message>
        <source>配置文件错误!</source>
        <translation>The configuration file is damaged!</translation>
    </message>
    <message>
        <source>管理员认证成功</source>
        <translation>Logged in as administrator</translation>
    </message>
    <message>
        <source>密码错误!</source>
        <translation>Wrong password!</translation>
    </message>
    <message>
        <source>打印机忙，请稍候……</source>
        <translation>The printer is busy. Please wait…</translation>
    </message>
    <message>
        <source>打印机指纹识别功能已打开!</source>
        <translation>Fingerprint release is on!</translation>
    </message>
    <message>
        <source>打印机指纹识别功能已关闭!</source>
        <translation>Fingerprint release is off!</translation>
    </message>
    <message>
        <source>请选择操作!</source>
        <translation>Please choose on or off!</translation>
    </message>
    <message>
        <source>打印机被占用请稍候再试!</source>
        <translation>The printer is in use. Please try again later!</translation>
    </message>
    <message>
        <source>请输入正确的名称！</source>
        <translation>Please enter a valid name.</translation>
    </message>
    <message>
        <source>打印机链接忙，请重试</source>
        <translation>The printer is busy. Please try again</translation>
    </message>
    <message>
        <source>注册请输入姓名</source>
        <translation>Enter a name to register</translation>
    </message>
    <message>
        <source>名称%1已存在！</source>
        <translation>The name %1 already exists.</translation>
    </message>
    <message>
        <source>请放手指</source>
        <translation>Place your finger</translation>
    </message>
    <message>
        <source>请放手指！</source>
        <translation>Place your finger.</translation>
    </message>
    <message>
        <source>请离开手指！</source>
        <translation>Lift your finger.</translation>
    </message>
    <message>
        <source>%1 的指纹添加成功！</source>
        <translation>Fingerprint of %1 added.</translation>
    </message>
    <message>
        <source>图像质量不好，请调整！</source>
        <translation>Poor image. Adjust your finger.</translation>
    </message>
    <message>
        <source>图像质量不好，请重新注册！</source>
        <translation>Poor image. Please register again.</translation>
    </message>
    <message>
        <source>该指纹已存在!</source>
        <translation>This fingerprint is already registered!</translation>
    </message>
    <message>
        <source>该指纹已存在！</source>
        <translation>This fingerprint is already registered.</translation>
    </message>
    <message>
        <source>打印机中指纹数达到上限！</source>
        <translation>The printer&apos;s fingerprint store is full.</translation>
    </message>
    <message>
        <source>指纹数量达到上限！</source>
        <translation>Fingerprint store full.</translation>
    </message>
    <message>
        <source>指纹操作超时！</source>
        <translation>Fingerprint operation timed out.</translation>
    </message>
    <message>
        <source>取消指纹操作！</source>
        <translation>Fingerprint operation cancelled.</translation>
    </message>
    <message>
        <source>添加指纹失败！</source>
        <translation>Could not add the fingerprint.</translation>
    </message>
    <message>
        <source>指纹模块通讯错误！</source>
        <translation>Fingerprint module communication error.</translation>
    </message>
    <message>
        <source>添加指纹指令错误，请重试</source>
        <translation>Registration command rejected. Please try again</translation>
    </message>
    <message>
        <source>打印机忙，请稍候重试</source>
        <translation>The printer is busy. Please try again later</translation>
    </message>
    <message>
        <source>指纹模块通讯异常！</source>
        <translation>Fingerprint module communication problem.</translation>
    </message>
    <message>
        <source>验证指令错误！</source>
        <translation>Identification command rejected.</translation>
    </message>
    <message>
        <source>%1指纹验证成功 !</source>
        <translation>Fingerprint of %1 identified!</translation>
    </message>
    <message>
        <source>该指纹尚未注册</source>
        <translation>This fingerprint is not registered</translation>
    </message>
    <message>
        <source>图像质量不好</source>
        <translation>Poor image</translation>
    </message>
    <message>
        <source>指纹识别错误</source>
        <translation>Fingerprint not recognised</translation>
    </message>
    <message>
        <source>指纹模块通信异常</source>
        <translation>Fingerprint module communication problem</translation>
    </message>
    <message>
        <source>指纹模块通信异常!</source>
        <translation>Fingerprint module communication problem!</translation>
    </message>
    <message>
        <source>无存储指纹!</source>
        <translation>No fingerprints stored!</translation>
    </message>
    <message>
        <source>指纹操作超时!</source>
        <translation>Fingerprint operation timed out!</translation>
    </message>
    <message>
        <source>删除指纹确认</source>
        <translation>Delete fingerprint</translation>
    </message>
    <message>
        <source>删除%1成功!!!</source>
        <translation>Deleted %1.</translation>
    </message>
    <message>
        <source>删除完成！</source>
        <translation>Deleted.</translation>
    </message>
    <message>
        <source>指纹存储为空！</source>
        <translation>No fingerprints stored.</translation>
    </message>
    <message>
        <source>指纹列表空或者未选中指纹！</source>
        <translation>The list is empty or no fingerprint is selected.</translation>
    </message>
    <message>
        <source>删除失败，列表为空！</source>
        <translation>Delete failed: the list is empty.</translation>
    </message>
    <message>
        <source>删除失败，请重试！</source>
        <translation>Delete failed. Please try again.</translation>
    </message>
    <message>
        <source>您是否要删除全部的指纹？</source>
        <translation>Delete all fingerprints?</translation>
    </message>
    <message>
        <source>打印机忙，请稍候重试！</source>
        <translation>The printer is busy. Please try again later.</translation>
    </message>
    <message>
        <source>删除成功</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>全部删除完成！</source>
        <translation>All fingerprints deleted.</translation>
    </message>
    <message>
        <source>无存储指纹！</source>
        <translation>No fingerprints stored.</translation>
    </message>
    <message>
        <source>删除失败请重试！</source>
        <translation>Delete failed. Please try again.</translation>
    </message>
</context>
<context>
    <name>ediepwd</name>
    <message>
        <source>修改密码</source>
        <translation>Change Password</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:14pt; color:#ff0000;&quot;&gt;管理员密码修改&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:14pt; color:#ff0000;&quot;&gt;Admin password&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>请确认新密码</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>输入密码为空!</source>
        <translation>The password is empty!</translation>
    </message>
    <message>
        <source>输入密码过长!</source>
        <translation>The password is too long!</translation>
    </message>
    <message>
        <source>输入密码过短!</source>
        <translation>The password is too short!</translation>
    </message>
    <message>
        <source>两次输入密码不同，请重新输入!</source>
        <translation>The passwords differ. Please enter them again!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>文件丢失，请重新安装!</source>
        <translation>A file is missing. Please reinstall!</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>密码修改成功，请使用新密码!</source>
        <translation>Password changed. Use the new password from now on!</translation>
    </message>
</context>
</TS>
