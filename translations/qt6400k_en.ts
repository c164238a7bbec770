<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AccountTexts</name>
    <message>
        <source>用户名中不能含有双引号或换行，请检查后再操作</source>
        <translation>A user name cannot contain a double quote or a line break. Please check and try again.</translation>
    </message>
    <message>
        <source>用户文件login.set无法读取，请检查后再操作</source>
        <translation>The user file login.set cannot be read. Please check and try again.</translation>
    </message>
</context>
<context>
    <name>AcquisitionPanel</name>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>%1必须是0到255之间的数字，采集已停止，请检查后再操作</source>
        <translation>%1 must be a number from 0 to 255. Acquisition has stopped. Please check and try again.</translation>
    </message>
    <message>
        <source>%1必须是0到255之间的数字，请检查后再操作</source>
        <translation>%1 must be a number from 0 to 255. Please check and try again.</translation>
    </message>
    <message>
        <source>通道号</source>
        <translation>The channel</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>The data length</translation>
    </message>
    <message>
        <source>定时时长必须是0到65535之间的整数，请检查后再操作</source>
        <translation>The interval must be a whole number from 0 to 65535. Please check and try again.</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>The device address</translation>
    </message>
    <message>
        <source>功能码</source>
        <translation>The function code</translation>
    </message>
    <message>
        <source>超始地址</source>
        <translation>The start address</translation>
    </message>
</context>
<context>
    <name>AddressPanel</name>
    <message>
        <source>请指定正确的模块及通道编号</source>
        <translation>Please give a valid module and channel number.</translation>
    </message>
    <message>
        <source>设备地址必须是0到255之间的数字，请检查后再操作</source>
        <translation>The device address must be a number from 0 to 255. Please check and try again.</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
</context>
<context>
    <name>DeviceAccess</name>
    <message>
        <source>设备 %1 不存在</source>
        <translation>Device %1 does not exist</translation>
    </message>
    <message>
        <source>%1 不是串行设备</source>
        <translation>%1 is not a serial device</translation>
    </message>
    <message>
        <source>没有打开 %1 的权限。串口设备属于 dialout 组，请执行 sudo usermod -aG dialout $USER，然后注销并重新登录</source>
        <translation>No permission to open %1. Serial devices belong to the group dialout: run sudo usermod -aG dialout $USER, then log out and in again</translation>
    </message>
</context>
<context>
    <name>LinkWatcher</name>
    <message>
        <source>串口已断开</source>
        <translation>Port disconnected</translation>
    </message>
    <message>
        <source>串口已重新连接</source>
        <translation>Port reconnected</translation>
    </message>
</context>
<context>
    <name>LogReader</name>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 不是温度数据记录文件（第一行应为 %2）</source>
        <translation>%1 is not a temperature log (its first line should be %2)</translation>
    </message>
</context>
<context>
    <name>MSComm1</name>
    <message>
        <source>设备 %1 不存在</source>
        <translation>Device %1 does not exist</translation>
    </message>
    <message>
        <source>%1 不是串行设备</source>
        <translation>%1 is not a serial device</translation>
    </message>
    <message>
        <source>没有打开 %1 的权限，请把当前用户加入 dialout 组</source>
        <translation>No permission to open %1; add the current user to the dialout group</translation>
    </message>
    <message>
        <source>%1 已被其他程序占用</source>
        <translation>%1 is in use by another program</translation>
    </message>
    <message>
        <source>%1 不支持所设的线路参数</source>
        <translation>%1 does not support the line settings</translation>
    </message>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>写入 %1 失败，串口已关闭</source>
        <translation>Writing to %1 failed; the port has been closed</translation>
    </message>
    <message>
        <source>%1 已断开，串口已关闭，重新选择串口号可再打开</source>
        <translation>%1 was disconnected and the port closed; pick the port again to reopen it</translation>
    </message>
    <message>
        <source>%1 不是有效的网络地址：%2</source>
        <translation>%1 is not a valid network address: %2</translation>
    </message>
    <message>
        <source>%1 拒绝连接</source>
        <translation>%1 refused the connection</translation>
    </message>
    <message>
        <source>找不到主机 %1</source>
        <translation>Host not found: %1</translation>
    </message>
    <message>
        <source>无法到达 %1：%2</source>
        <translation>Cannot reach %1: %2</translation>
    </message>
    <message>
        <source>连接 %1 超时（%2 秒内无应答）</source>
        <translation>Connecting to %1 timed out (no answer within %2 s)</translation>
    </message>
    <message>
        <source>无法连接 %1：%2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>%1 关闭了连接，串口已关闭</source>
        <translation>%1 closed the connection; the port is closed</translation>
    </message>
    <message>
        <source>与 %1 的连接中断：%2，串口已关闭</source>
        <translation>The connection to %1 broke: %2; the port is closed</translation>
    </message>
    <message>
        <source>%1 拒绝了连接（它说：“%2”），串口已关闭</source>
        <translation>%1 refused the connection (it said "%2"); the port is closed</translation>
    </message>
    <message>
        <source>%1 重置了连接，串口已关闭</source>
        <translation>%1 reset the connection; the port is closed</translation>
    </message>
    <message>
        <source>%1 不再应答（网线断开或设备断电？），串口已关闭</source>
        <translation>%1 stopped answering (cable pulled or device off?); the port is closed</translation>
    </message>
</context>
<context>
    <name>ModuleSettingsPanel</name>
    <message>
        <source>模块通道数最大为1，最大为10，请检查后再保存</source>
        <translation>A module has from 1 to 10 channels. Please check before saving.</translation>
    </message>
    <message>
        <source>设备地址最小值为1，最大为250，请检查后再保存</source>
        <translation>The device address must be from 1 to 250. Please check before saving.</translation>
    </message>
    <message>
        <source>一个通道最多接传感器数为100，最少为1，请检查后再保存</source>
        <translation>A channel takes from 1 to 100 sensors. Please check before saving.</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>模块设置的四个值都必须是数字，请检查后再保存</source>
        <translation>All four module settings must be numbers. Please check before saving.</translation>
    </message>
    <message>
        <source>模块总数必须在-32768到32767之间，请检查后再保存</source>
        <translation>The number of modules must be from -32768 to 32767. Please check before saving.</translation>
    </message>
    <message>
        <source>设备初始设置保存失败，ModSet.set无法写入，请检查后再操作</source>
        <translation>Saving the module settings failed: ModSet.set cannot be written. Please check and try again.</translation>
    </message>
    <message>
        <source>设备初始设置保存成功</source>
        <translation>Module settings saved</translation>
    </message>
</context>
<context>
    <name>PortPanel</name>
    <message>
        <source>系统信息</source>
        <translation>System information</translation>
    </message>
    <message>
        <source>所选的串行端口已被其他设备所使用!</source>
        <translation>The selected serial port is in use by another device!</translation>
    </message>
    <message>
        <source>打开失败：%1</source>
        <translation>Open failed: %1</translation>
    </message>
    <message>
        <source>系统出错提示</source>
        <translation>System error</translation>
    </message>
    <message>
        <source>串口设置保存失败，无法写入文件comm.set，请检查程序目录</source>
        <translation>Saving the port settings failed: comm.set cannot be written. Please check the program folder.</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>串口设置保存成功</source>
        <translation>Port settings saved</translation>
    </message>
    <message>
        <source>打开设备 %1</source>
        <translation>Opens device %1</translation>
    </message>
</context>
<context>
    <name>ReadingLog</name>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation>Cannot make the folder %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 不是温度数据记录文件</source>
        <translation>%1 is not a temperature log</translation>
    </message>
</context>
<context>
    <name>ReadingsRecorder</name>
    <message>
        <source>系统出错提示</source>
        <translation>System error</translation>
    </message>
    <message>
        <source>记录温度数据(&amp;L)</source>
        <translation>&amp;Log temperatures</translation>
    </message>
    <message>
        <source>打开记录文件夹</source>
        <translation>Open log folder</translation>
    </message>
    <message>
        <source>记录开关无法保存：%1</source>
        <translation>The log switch cannot be saved: %1</translation>
    </message>
    <message>
        <source>无法打开记录文件夹 %1</source>
        <translation>Cannot open the log folder %1</translation>
    </message>
    <message>
        <source>温度数据无法记录：%1。记录已关闭，采集照常进行。</source>
        <translation>Temperatures cannot be logged: %1. The log is off now; the reads go on.</translation>
    </message>
    <message>
        <source>%1，未读取；温度数据记录保持关闭。</source>
        <translation>%1; not read. Logging of readings stays off.</translation>
    </message>
</context>
<context>
    <name>SaveFile</name>
    <message>
        <source>磁盘已满</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 不存在</source>
        <translation>%1 does not exist</translation>
    </message>
    <message>
        <source>%1 是文件夹，不是普通文件</source>
        <translation>%1 is a folder, not a regular file</translation>
    </message>
    <message>
        <source>%1 是命名管道（FIFO），不是普通文件</source>
        <translation>%1 is a named pipe (FIFO), not a regular file</translation>
    </message>
    <message>
        <source>%1 是设备，不是普通文件</source>
        <translation>%1 is a device, not a regular file</translation>
    </message>
    <message>
        <source>%1 是套接字，不是普通文件</source>
        <translation>%1 is a socket, not a regular file</translation>
    </message>
    <message>
        <source>%1 不是普通文件</source>
        <translation>%1 is not a regular file</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>文件系统为只读</source>
        <translation>read-only file system</translation>
    </message>
    <message>
        <source>文件或文件夹不存在</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>路径中有一项不是文件夹</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>这是文件夹，不是文件</source>
        <translation>it is a folder, not a file</translation>
    </message>
    <message>
        <source>读写出错（输入/输出错误）</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>file name too long</translation>
    </message>
    <message>
        <source>符号链接层数太多</source>
        <translation>too many levels of symbolic links</translation>
    </message>
    <message>
        <source>打开的文件太多</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>文件正被占用</source>
        <translation>the file is busy</translation>
    </message>
    <message>
        <source>文件太大</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>设备不存在</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>the file exists already</translation>
    </message>
    <message>
        <source>不能跨文件系统改名</source>
        <translation>cannot rename across file systems</translation>
    </message>
    <message>
        <source>系统错误（错误号 %1）</source>
        <translation>system error (errno %1)</translation>
    </message>
    <message>
        <source>读取失败</source>
        <translation>read failed</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>write failed</translation>
    </message>
    <message>
        <source>系统资源不足</source>
        <translation>out of system resources</translation>
    </message>
    <message>
        <source>无法打开文件</source>
        <translation>the file cannot be opened</translation>
    </message>
    <message>
        <source>无法用新文件替换旧文件</source>
        <translation>the new file cannot replace the old one</translation>
    </message>
    <message>
        <source>无法改变文件大小</source>
        <translation>the file size cannot be changed</translation>
    </message>
    <message>
        <source>文件操作失败</source>
        <translation>the file operation failed</translation>
    </message>
</context>
<context>
    <name>SerialBoxes</name>
    <message>
        <source>设备地址必须是0到255之间的数字，请检查后再操作</source>
        <translation>The device address must be a number from 0 to 255. Please check and try again.</translation>
    </message>
    <message>
        <source>通道号必须是0到255之间的数字，请检查后再操作</source>
        <translation>The channel must be a number from 0 to 255. Please check and try again.</translation>
    </message>
    <message>
        <source>传感器序号必须是0到255之间的数字，请检查后再操作</source>
        <translation>The sensor position must be a number from 0 to 255. Please check and try again.</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
</context>
<context>
    <name>SerialFile</name>
    <message>
        <source>该设备共有%1个通道</source>
        <translation>The device has %1 channels</translation>
    </message>
</context>
<context>
    <name>SerialFrames</name>
    <message>
        <source>写入成功,序列号为：</source>
        <translation>Read in, serial number:</translation>
    </message>
    <message>
        <source>成功写入%1#序列号:%2</source>
        <translation>Wrote serial number %1#: %2</translation>
    </message>
    <message>
        <source>写入%1 #序列号失败或序列号不正确</source>
        <translation>Writing serial number %1# failed or the serial number is wrong</translation>
    </message>
</context>
<context>
    <name>SerialImport</name>
    <message>
        <source>输入的文件数据格式有误！请检查</source>
        <translation>The data in the file is not in the right format! Please check it.</translation>
    </message>
    <message>
        <source>序列号文件 (*.txt)|*.txt|所有文件（*）|*.*</source>
        <translation>Serial number files (*.txt)|*.txt|All files (*)|*.*</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
</context>
<context>
    <name>SerialReadIn</name>
    <message>
        <source>位置编号必须是0到255之间的数字，请检查后再操作</source>
        <translation>The position must be a number from 0 to 255. Please check and try again.</translation>
    </message>
    <message>
        <source>通道数必须是0到255之间的数字，请检查后再操作</source>
        <translation>The number of channels must be from 0 to 255. Please check and try again.</translation>
    </message>
    <message>
        <source>请指定正确的模块及通道编号</source>
        <translation>Please give a valid module and channel number.</translation>
    </message>
</context>
<context>
    <name>SerialReading</name>
    <message>
        <source>读取序列号总数必须是0到255之间的数字，请检查后再操作</source>
        <translation>The number of serial numbers to read must be from 0 to 255. Please check and try again.</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>文件%1已存在，要替换它吗？</source>
        <translation>The file %1 already exists. Replace it?</translation>
    </message>
    <message>
        <source>序列号文件%1保存失败（%2），请检查文件是否只读或磁盘是否已满</source>
        <translation>Saving the serial number file %1 failed (%2). Check whether the file is read-only or the disk is full.</translation>
    </message>
</context>
<context>
    <name>SerialWriting</name>
    <message>
        <source>定时时长必须是0到65535之间的数字，请检查后再操作</source>
        <translation>The interval must be a number from 0 to 65535. Please check and try again.</translation>
    </message>
    <message>
        <source>请按正确的格式，先导入正确的传感器序列号</source>
        <translation>Please import valid sensor serial numbers in the right format first.</translation>
    </message>
    <message>
        <source>已是最后一个了</source>
        <translation>This is already the last one.</translation>
    </message>
    <message>
        <source>操作结束</source>
        <translation>Finished.</translation>
    </message>
    <message>
        <source>序列号第%1个字节必须是00到FF之间的十六进制数，请检查后再操作</source>
        <translation>Byte %1 of the serial number must be a hex number from 00 to FF. Please check and try again.</translation>
    </message>
    <message>
        <source>导入的第%1个序列号格式有误，应为8个以空格分隔的十六进制字节，请检查后再操作</source>
        <translation>Imported serial number %1 is malformed: it must be 8 hex bytes separated by spaces. Please check and try again.</translation>
    </message>
</context>
<context>
    <name>TrafficMeaning</name>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>十通道读 地址 %1 通道 %2 起始 %3 数量 %4</source>
        <translation>Ten-channel read address %1 channel %2 start %3 count %4</translation>
    </message>
    <message>
        <source>读寄存器 地址 %1 通道 %2 起始 %3 数量 %4</source>
        <translation>Register read address %1 channel %2 start %3 count %4</translation>
    </message>
    <message>
        <source>十通道读 地址 %1 功能码 %2 通道 %3 起始 %4 数量 %5</source>
        <translation>Ten-channel read address %1 function %2 channel %3 start %4 count %5</translation>
    </message>
    <message>
        <source>读寄存器 地址 %1 功能码 %2 通道 %3 起始 %4 数量 %5</source>
        <translation>Register read address %1 function %2 channel %3 start %4 count %5</translation>
    </message>
    <message>
        <source>读序列号 地址 %1 通道 %2 数量 0</source>
        <translation>Serial read address %1 channel %2 count 0</translation>
    </message>
    <message>
        <source>读序列号 地址 %1 通道 %2 位置 1</source>
        <translation>Serial read address %1 channel %2 position 1</translation>
    </message>
    <message>
        <source>读序列号 地址 %1 通道 %2 位置 1 至 %3</source>
        <translation>Serial read address %1 channel %2 positions 1 to %3</translation>
    </message>
    <message>
        <source>无</source>
        <translation>absent</translation>
    </message>
    <message>
        <source>十通道读应答 地址 %1 通道 %2 数量 %3</source>
        <translation>Ten-channel read reply address %1 channel %2 count %3</translation>
    </message>
    <message>
        <source>读寄存器应答 地址 %1 通道 %2 数量 %3</source>
        <translation>Register read reply address %1 channel %2 count %3</translation>
    </message>
    <message>
        <source>位置 %1: %2</source>
        <translation>position %1: %2</translation>
    </message>
    <message>
        <source>读序列号应答 通道 %1 数量 0</source>
        <translation>Serial read reply channel %1 count 0</translation>
    </message>
    <message>
        <source>读序列号应答 通道 %1 %2</source>
        <translation>Serial read reply channel %1 %2</translation>
    </message>
    <message>
        <source>写序列号应答 通道 %1 位置 %2 存入 %3 %4</source>
        <translation>Serial write reply channel %1 position %2 stored %3 %4</translation>
    </message>
    <message>
        <source>写入成功</source>
        <translation>written</translation>
    </message>
    <message>
        <source>写入未成功</source>
        <translation>not written</translation>
    </message>
    <message>
        <source>通道 %1: %2 个</source>
        <translation>channel %1: %2</translation>
    </message>
    <message>
        <source>自动搜索应答 数量 0</source>
        <translation>Search reply count 0</translation>
    </message>
    <message>
        <source>自动搜索应答 %1</source>
        <translation>Search reply %1</translation>
    </message>
    <message>
        <source>手动读入应答 序列号 %1</source>
        <translation>Read-in reply serial number %1</translation>
    </message>
    <message>
        <source>读地址应答 地址 %1</source>
        <translation>Address read reply address %1</translation>
    </message>
    <message>
        <source>修改地址应答 %1 改为 %2</source>
        <translation>Address change reply %1 to %2</translation>
    </message>
    <message>
        <source>正确</source>
        <translation>good</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>bad CRC</translation>
    </message>
    <message>
        <source>异常 %1 %2</source>
        <translation>exception %1 %2</translation>
    </message>
    <message>
        <source>%1，另有 %2 字节</source>
        <translation>%1, %2 more bytes</translation>
    </message>
    <message>
        <source>写序列号 地址 %1 通道 %2 位置 %3 序列号 %4</source>
        <translation>Serial write address %1 channel %2 position %3 serial number %4</translation>
    </message>
    <message>
        <source>手动读入 地址 %1 通道 %2 位置 %3</source>
        <translation>Read-in address %1 channel %2 position %3</translation>
    </message>
    <message>
        <source>自动搜索 地址 %1 通道 %2 通道数 %3</source>
        <translation>Search address %1 channel %2 channels %3</translation>
    </message>
    <message>
        <source>读地址 通配地址 250</source>
        <translation>Address read at the wildcard address 250</translation>
    </message>
    <message>
        <source>读地址 地址 %1</source>
        <translation>Address read address %1</translation>
    </message>
    <message>
        <source>修改地址 %1 改为 %2</source>
        <translation>Address change %1 to %2</translation>
    </message>
    <message>
        <source>未收到应答 (应为 %1 字节)</source>
        <translation>no reply (%1 bytes awaited)</translation>
    </message>
    <message>
        <source>应答不完整 (收到 %1 字节，应为 %2)</source>
        <translation>short reply (%1 bytes received, %2 awaited)</translation>
    </message>
    <message>
        <source>不完整 %1/%2</source>
        <translation>short %1/%2</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>exception</translation>
    </message>
    <message>
        <source>未知 (没有等待应答的请求)</source>
        <translation>unknown (no request awaited a reply)</translation>
    </message>
    <message>
        <source>多余</source>
        <translation>stray</translation>
    </message>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>server device failure</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>server device busy</translation>
    </message>
    <message>
        <source>存储奇偶性差错</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备响应失败</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <source>不属于当前请求的 Modbus TCP 应答 (事务号或单元号不符)</source>
        <translation>Modbus TCP reply to no open request (transaction or unit id differs)</translation>
    </message>
    <message>
        <source>（转换网关不传末尾的 0x00，需要它的模块请用 tcp:// 连接）</source>
        <translation> (a converting gateway drops the trailing 0x00; reach a module that needs it with tcp://)</translation>
    </message>
    <message>
        <source>存疑</source>
        <translation>doubtful</translation>
    </message>
    <message>
        <source>来自地址 %1 的应答，请求的是地址 %2</source>
        <translation>reply from address %1, the request was to address %2</translation>
    </message>
    <message>
        <source>功能码 %1 的应答，请求的是 %2</source>
        <translation>reply of function %1, the request was %2</translation>
    </message>
    <message>
        <source>地址不符</source>
        <translation>other address</translation>
    </message>
    <message>
        <source>功能码不符</source>
        <translation>other function</translation>
    </message>
    <message>
        <source>与请求不符</source>
        <translation>does not match</translation>
    </message>
    <message>
        <source>多 %1 字节</source>
        <translation>%1 bytes extra</translation>
    </message>
    <message>
        <source>应答之后又收到数据，上一应答存疑</source>
        <translation>bytes after the reply: that reply is doubtful</translation>
    </message>
    <message>
        <source>多余 (等待已结束，不属于任何请求)</source>
        <translation>extra (the wait is over; no request awaits them)</translation>
    </message>
</context>
<context>
    <name>UsersPanel</name>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>用户名不能为空，请输入正确的用户名！</source>
        <translation>The user name cannot be empty. Please enter a valid user name!</translation>
    </message>
    <message>
        <source>已经有同名的用户名存在，请重新输入新的用户名!</source>
        <translation>A user of that name already exists. Please enter another user name!</translation>
    </message>
    <message>
        <source>用户数已达到101个，不能再增加用户</source>
        <translation>There are already 101 users; no more can be added.</translation>
    </message>
    <message>
        <source>用户文件login.set无法写入，用户未增加，请检查后再操作</source>
        <translation>The user file login.set cannot be written; the user was not added. Please check and try again.</translation>
    </message>
    <message>
        <source>KOVA3306系统添加用户成功!</source>
        <translation>KOVA3306 system: user added!</translation>
    </message>
    <message>
        <source>添加用户成功</source>
        <translation>User added</translation>
    </message>
    <message>
        <source>请您选择您要删除的用户名！</source>
        <translation>Please select the user to delete!</translation>
    </message>
    <message>
        <source>用户文件login.set无法写入，用户未删除，请检查后再操作</source>
        <translation>The user file login.set cannot be written; the user was not deleted. Please check and try again.</translation>
    </message>
</context>
<context>
    <name>frmLogin</name>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>系统出错提示</source>
        <translation>System error</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>QT6400多通道温度采集仪工具软件</source>
        <translation>QT6400 Temperature Acquisition Tool</translation>
    </message>
    <message>
        <source>用户名(&amp;U):</source>
        <translation>&amp;User name:</translation>
    </message>
    <message>
        <source>密  码(&amp;P):</source>
        <translation>&amp;Password:</translation>
    </message>
    <message>
        <source>记住用户名和密码</source>
        <translation>Remember name and password</translation>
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
        <source>登录记录文件startlogin.set无法读取，请检查后再操作</source>
        <translation>The login record file startlogin.set cannot be read. Please check and try again.</translation>
    </message>
    <message>
        <source>用户名不能为空!</source>
        <translation>The user name cannot be empty!</translation>
    </message>
    <message>
        <source>用户名或密码错误!</source>
        <translation>Wrong user name or password!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source> 登录失败，请检查您是否有此权限或与系统管理员联系！</source>
        <translation> Login failed. Please check that you have this right, or contact the system administrator!</translation>
    </message>
    <message>
        <source>程序所在文件夹</source>
        <translation>the program folder</translation>
    </message>
    <message>
        <source>文件夹%1</source>
        <translation>the folder %1</translation>
    </message>
    <message>
        <source>文件夹%1无法写入设置，请检查后再操作</source>
        <translation>Settings cannot be written to the folder %1. Please check and try again.</translation>
    </message>
    <message>
        <source>用户文件login.set无法创建，请检查%1是否可写</source>
        <translation>The user file login.set cannot be created. Please check that %1 is writable.</translation>
    </message>
    <message>
        <source>登录记录文件startlogin.set无法创建，请检查%1是否可写</source>
        <translation>The login record file startlogin.set cannot be created. Please check that %1 is writable.</translation>
    </message>
    <message>
        <source>首次运行，已在文件夹%1中写入默认设置%2</source>
        <translation>First start: the default settings %2 have been written to the folder %1.</translation>
    </message>
    <message>
        <source>和</source>
        <translation> and </translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>命令执行状态</source>
        <translation>Command status</translation>
    </message>
    <message>
        <source>发送命令:</source>
        <translation>Command:</translation>
    </message>
    <message>
        <source>MODBUS设置</source>
        <translation>MODBUS settings</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>超始地址</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>功 能 码</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>通道号</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>运行状态指示</source>
        <translation>Run status</translation>
    </message>
    <message>
        <source>数据采集通讯状态指示</source>
        <translation>Acquisition link status</translation>
    </message>
    <message>
        <source>温度组%1</source>
        <translation>Temperature group %1</translation>
    </message>
    <message>
        <source>定时时长(ms)</source>
        <translation>Period (ms)</translation>
    </message>
    <message>
        <source>单通道操作</source>
        <translation>Single channel</translation>
    </message>
    <message>
        <source>单次</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>10通道操作</source>
        <translation>10 channels</translation>
    </message>
    <message>
        <source>循 坏</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>操作前请确保传感器已接入到需要操作的设备指定通道</source>
        <translation>Before you start, make sure the sensor is connected to the chosen channel of the device</translation>
    </message>
    <message>
        <source>传感器序列号写操作(命令功能号0x22)</source>
        <translation>Sensor serial number read-in (function 0x22)</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>位置编号</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>手动读入</source>
        <translation>Read in</translation>
    </message>
    <message>
        <source>自动搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>通道数</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>批量写入序列号到设备</source>
        <translation>Write serial numbers to the device</translation>
    </message>
    <message>
        <source>64位一线传感器序列号</source>
        <translation>64-bit sensor serial number</translation>
    </message>
    <message>
        <source>(十六进制)</source>
        <translation>(hex)</translation>
    </message>
    <message>
        <source>传感器序号</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>定时时长</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>手动写入第一个</source>
        <translation>Write first</translation>
    </message>
    <message>
        <source>手动写入下一个</source>
        <translation>Write next</translation>
    </message>
    <message>
        <source>自动写入</source>
        <translation>Write all</translation>
    </message>
    <message>
        <source>停止写入</source>
        <translation>Stop writing</translation>
    </message>
    <message>
        <source>将文件导入的传感器序列号一次性写入到模块存储器</source>
        <translation>Writes all serial numbers imported from the file into the module memory at once</translation>
    </message>
    <message>
        <source>读设备指定位置传感器序列号</source>
        <translation>Read sensor serial numbers from the device</translation>
    </message>
    <message>
        <source>读取序列号总数</source>
        <translation>Number to read</translation>
    </message>
    <message>
        <source>通道编号</source>
        <translation>Channel no.</translation>
    </message>
    <message>
        <source>读序列号</source>
        <translation>Read serial numbers</translation>
    </message>
    <message>
        <source>保存序列号</source>
        <translation>Save serial numbers</translation>
    </message>
    <message>
        <source>清空序列号</source>
        <translation>Clear serial numbers</translation>
    </message>
    <message>
        <source>从文件导入序列号</source>
        <translation>Import from file</translation>
    </message>
    <message>
        <source>现有用户</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>新增用户</source>
        <translation>New user</translation>
    </message>
    <message>
        <source>用户名：</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>管理用户并设置权限，防止非法用户对系统进行控制操作</source>
        <translation>Manage users and their rights so that no unauthorised person can control the system</translation>
    </message>
    <message>
        <source>密  码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>增加用户</source>
        <translation>Add user</translation>
    </message>
    <message>
        <source>删除用户</source>
        <translation>Delete user</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>模块设置</source>
        <translation>Module settings</translation>
    </message>
    <message>
        <source>模块总数</source>
        <translation>Modules</translation>
    </message>
    <message>
        <source>检测系统中存储的模块总数，本设置表示检测循环中，被检测到的模块总数</source>
        <translation>Number of modules stored in the system: how many modules the detection loop finds</translation>
    </message>
    <message>
        <source>每个模块包含通道数，温度模块从1-64个通道，温湿度为2个通道</source>
        <translation>Channels of each module: 1 to 64 for a temperature module, 2 for temperature and humidity</translation>
    </message>
    <message>
        <source>支持传感器数</source>
        <translation>Sensors per channel</translation>
    </message>
    <message>
        <source>默认操作设备地址</source>
        <translation>Default address</translation>
    </message>
    <message>
        <source>将地址      改为</source>
        <translation>Change address      to</translation>
    </message>
    <message>
        <source>设备ID修改操作(子功能号0x0B )</source>
        <translation>Device ID change (subfunction 0x0B )</translation>
    </message>
    <message>
        <source>设备地址的值范围为1-249,250为通配地址</source>
        <translation>Device addresses are 1 to 249; 250 is the wildcard</translation>
    </message>
    <message>
        <source>地址不允许为00,若为00，下位机不响应</source>
        <translation>Address 00 is not allowed: the module does not answer it</translation>
    </message>
    <message>
        <source>当前地址：</source>
        <translation>Current:</translation>
    </message>
    <message>
        <source>读取地址</source>
        <translation>Read address</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>软件版本：%1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>使用帮助：请阅读随程序提供的 README，或联系 QT6400K 开发组</source>
        <translation>Help: read the README that comes with the program, or ask the QT6400K team</translation>
    </message>
    <message>
        <source>通讯参数：Modbus RTU，9600 或 19200 波特，无校验，8 位数据，1 位停止</source>
        <translation>Line: Modbus RTU, 9600 or 19200 baud, no parity, 8 data bits, 1 stop bit</translation>
    </message>
    <message>
        <source>QT6400K 开发组 出品，随 QT6400 系列模块提供给现场技术人员使用</source>
        <translation>Made by the QT6400K team for field technicians with QT6400 modules</translation>
    </message>
    <message>
        <source>QT6400K2-300 温度采集模块工具软件V14.11.13</source>
        <translation>QT6400K2-300 Temperature Module Tool V14.11.13</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>数据查询</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>传感器操作</source>
        <translation>Sensors</translation>
    </message>
    <message>
        <source>仪器设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>关于软件</source>
        <translation>About</translation>
    </message>
    <message>
        <source>QT6400K 是 QT6400 系列多通道温度采集模块的配置工具：经串口以 Modbus RTU 协议读取各通道传感器的温度，读取、保存、导入并写入一线传感器的64位序列号，读取和修改模块的总线地址。</source>
        <translation>QT6400K sets up the multi-channel temperature modules of the QT6400 series. Over a serial line with Modbus RTU it reads the temperatures of each channel, reads, saves, imports and writes the 64-bit serial numbers of the 1-Wire sensors, and reads and changes the module&apos;s bus address.</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>，未读取</source>
        <translation>; not read</translation>
    </message>
</context>
<context>
    <name>frmMonitor</name>
    <message>
        <source>通信监视</source>
        <translation>Traffic monitor</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>只显示错误</source>
        <translation>Errors only</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>sent</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>received</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>event</translation>
    </message>
    <message>
        <source>请求 %1  应答 %2  无应答 %3  不完整 %4  CRC错误 %5  异常 %6</source>
        <translation>Requests %1  replies %2  no reply %3  short %4  CRC errors %5  exceptions %6</translation>
    </message>
    <message>
        <source>  往返时间 中位 %1 ms  95% %2 ms  最大 %3 ms</source>
        <translation>  round trip median %1 ms  95th %2 ms  max %3 ms</translation>
    </message>
    <message>
        <source>  往返时间 -</source>
        <translation>  round trip -</translation>
    </message>
    <message>
        <source>  已暂停，跳过 %1 行</source>
        <translation>  paused, %1 rows skipped</translation>
    </message>
    <message>
        <source>  暂停时跳过 %1 行</source>
        <translation>  %1 rows skipped while paused</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)|*.txt|所有文件 (*)|*</source>
        <translation>Text files (*.txt)|*.txt|All files (*)|*</translation>
    </message>
    <message>
        <source>保存通信记录</source>
        <translation>Save traffic record</translation>
    </message>
    <message>
        <source>系统出错提示</source>
        <translation>System error</translation>
    </message>
    <message>
        <source>通信记录未能保存到%1（%2），请检查文件是否只读或磁盘是否已满</source>
        <translation>The traffic record could not be saved to %1 (%2). Check whether the file is read-only or the disk is full.</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>含义</source>
        <translation>Meaning</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>  不符 %1  存疑 %2</source>
        <translation>  unfit %1  doubtful %2</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>%1，未读取；监视窗口按默认位置打开</source>
        <translation>%1; not read. The monitor opens at its default place</translation>
    </message>
</context>
<context>
    <name>frmPorts</name>
    <message>
        <source>可用</source>
        <translation>usable</translation>
    </message>
    <message>
        <source>不存在</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>不是串行设备</source>
        <translation>not a serial device</translation>
    </message>
    <message>
        <source>无权限</source>
        <translation>no permission</translation>
    </message>
    <message>
        <source>串口设备</source>
        <translation>Serial devices</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>by-id 名称</source>
        <translation>by-id name</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>制造商</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>设为</source>
        <translation>Assign</translation>
    </message>
    <message>
        <source>请先在表中选择设备或输入设备路径</source>
        <translation>Pick a device in the table or type a device path first</translation>
    </message>
    <message>
        <source>设备路径须以 / 开头，如 /dev/ttyUSB0</source>
        <translation>A device path starts with /, e.g. /dev/ttyUSB0</translation>
    </message>
    <message>
        <source>无法写入 ports.set，请检查程序目录</source>
        <translation>Cannot write ports.set; please check the program folder</translation>
    </message>
    <message>
        <source>COM%1 已设为 %2，下次打开 COM%1 时生效</source>
        <translation>COM%1 is now %2; this takes effect the next time COM%1 is opened</translation>
    </message>
    <message>
        <source>网络地址应为 tcp://主机:端口 或 modbus-tcp://主机[:端口]，端口为 1 到 65535</source>
        <translation>A network address is tcp://HOST:PORT or modbus-tcp://HOST[:PORT], the port from 1 to 65535</translation>
    </message>
    <message>
        <source>延迟 (ms)</source>
        <translation>Latency (ms)</translation>
    </message>
    <message>
        <source>选择上表中的设备，或输入设备路径，如 /dev/ttyUSB0，或网络地址，如 tcp://10.0.0.5:4001</source>
        <translation>Pick a device in the table or type its path, e.g. /dev/ttyUSB0, or a network address, e.g. tcp://10.0.0.5:4001</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>%1 的 USB 延迟为 %2 ms，每个应答因此最多晚到 %2 ms。以 root 执行 echo 1 &gt; %3 可立即设为 1 ms；长期有效请添加 udev 规则：%4</source>
        <translation>The USB latency timer of %1 is %2 ms: every reply may come up to %2 ms late. As root, echo 1 &gt; %3 sets it to 1 ms now; to keep it, add the udev rule: %4</translation>
    </message>
    <message>
        <source>%1 可以打开</source>
        <translation>%1 can be opened</translation>
    </message>
    <message>
        <source>正在连接 %1……</source>
        <translation>Connecting to %1...</translation>
    </message>
    <message>
        <source>已连接到 %1（用时 %2 ms）</source>
        <translation>Connected to %1 (%2 ms)</translation>
    </message>
    <message>
        <source>无法写入 ports.set：%1</source>
        <translation>Cannot write ports.set: %1</translation>
    </message>
</context>
<context>
    <name>frmScan</name>
    <message>
        <source>扫描总线</source>
        <translation>Bus scan</translation>
    </message>
    <message>
        <source>正在扫描：地址 %1，%2 波特</source>
        <translation>Scanning: address %1, %2 baud</translation>
    </message>
    <message>
        <source>地址从</source>
        <translation>Addresses from</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start scan</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>使用所选地址和波特率</source>
        <translation>Use the chosen address and baud rate</translation>
    </message>
    <message>
        <source>地址范围须在 1 到 %1 之间，且起始地址不大于结束地址</source>
        <translation>Addresses must be from 1 to %1, the first not above the last</translation>
    </message>
    <message>
        <source>请至少选择一种波特率</source>
        <translation>Please choose at least one baud rate</translation>
    </message>
    <message>
        <source>串口未打开，无法扫描</source>
        <translation>The port is not open; cannot scan</translation>
    </message>
    <message>
        <source>无法开始扫描</source>
        <translation>Cannot start the scan</translation>
    </message>
    <message>
        <source>寄存器值 %1</source>
        <translation>Register value %1</translation>
    </message>
    <message>
        <source>扫描结束：找到 %1 个应答</source>
        <translation>Scan finished: %1 replies found</translation>
    </message>
    <message>
        <source>扫描结束：没有模块应答</source>
        <translation>Scan finished: no module answered</translation>
    </message>
    <message>
        <source>扫描已取消，串口设置已恢复</source>
        <translation>Scan cancelled; port settings restored</translation>
    </message>
    <message>
        <source>串口已断开，扫描已停止</source>
        <translation>Port disconnected; scan stopped</translation>
    </message>
    <message>
        <source>已填入地址 %1，并选择 %2 波特；保存串口设置后生效</source>
        <translation>Address %1 and %2 baud filled in; they take effect once the port settings are saved</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>应答正常</source>
        <translation>Answered</translation>
    </message>
    <message>
        <source>有应答但不符：%1</source>
        <translation>Answered but did not fit: %1</translation>
    </message>
    <message>
        <source>地址 %1 应答</source>
        <translation>address %1 answered</translation>
    </message>
    <message>
        <source>校验错误，线路设置可能不对</source>
        <translation>CRC error; the line settings may be wrong</translation>
    </message>
    <message>
        <source>异常应答（代码 %1），此地址有模块</source>
        <translation>exception (code %1); a module is at this address</translation>
    </message>
    <message>
        <source>应答不完整</source>
        <translation>incomplete reply</translation>
    </message>
    <message>
        <source>应答后有多余字节</source>
        <translation>bytes after the reply</translation>
    </message>
    <message>
        <source>功能码不符</source>
        <translation>another function code</translation>
    </message>
    <message>
        <source>字节数不符</source>
        <translation>another byte count</translation>
    </message>
    <message>
        <source>扫描结束：找到 %1 个应答，另有 %2 个应答不符</source>
        <translation>Scan finished: %1 replies found, %2 more answered but did not fit</translation>
    </message>
    <message>
        <source>扫描结束：没有正常应答，%1 个应答不符</source>
        <translation>Scan finished: no proper answer, %1 answered but did not fit</translation>
    </message>
</context>
<context>
    <name>frmTrend</name>
    <message>
        <source>温度曲线</source>
        <translation>Temperature curves</translation>
    </message>
    <message>
        <source>系统出错提示</source>
        <translation>System error</translation>
    </message>
    <message>
        <source>地址%1 通道%2 传感器%3</source>
        <translation>Address %1 channel %2 sensor %3</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>跟随</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>打开记录…</source>
        <translation>Open log…</translation>
    </message>
    <message>
        <source>导出图片…</source>
        <translation>Export picture…</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>打开记录</source>
        <translation>Open log</translation>
    </message>
    <message>
        <source>温度数据记录 (*.csv)|*.csv|所有文件（*）|*.*</source>
        <translation>Temperature logs (*.csv)|*.csv|All files (*)|*.*</translation>
    </message>
    <message>
        <source>导出图片</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)|*.png</source>
        <translation>PNG pictures (*.png)|*.png</translation>
    </message>
    <message>
        <source>温度曲线.png</source>
        <translation>temperature-curves.png</translation>
    </message>
    <message>
        <source>图片无法保存：%1</source>
        <translation>The picture cannot be saved: %1</translation>
    </message>
    <message>
        <source>地址 %1</source>
        <translation>Address %1</translation>
    </message>
    <message>
        <source>通道 %1</source>
        <translation>Channel %1</translation>
    </message>
    <message>
        <source>传感器 %1</source>
        <translation>Sensor %1</translation>
    </message>
    <message>
        <source>已勾选%1条曲线，最多同时画出%2条：先勾选的%2条已画出。</source>
        <translation>%1 curves ticked; at most %2 are drawn at once: the first %2 ticked.</translation>
    </message>
    <message>
        <source>地址%1 通道%2</source>
        <translation>Address %1 channel %2</translation>
    </message>
    <message>
        <source>通道%1</source>
        <translation>Channel %1</translation>
    </message>
    <message>
        <source>%1 中有 %2 行不是温度数据，已跳过。</source>
        <translation>%2 lines of %1 are no readings and were skipped.</translation>
    </message>
    <message>
        <source>曲线超过%1条：另有%2条未载入。</source>
        <translation>More than %1 series: %2 more were not loaded.</translation>
    </message>
</context>
<context>
    <name>mnuTools</name>
    <message>
        <source>串口设备(&amp;P)</source>
        <translation>Serial &amp;ports</translation>
    </message>
    <message>
        <source>扫描总线(&amp;S)</source>
        <translation>Bus &amp;scan</translation>
    </message>
    <message>
        <source>温度曲线(&amp;C)</source>
        <translation>Temperature &amp;curves</translation>
    </message>
    <message>
        <source>通信监视(&amp;M)</source>
        <translation>Traffic &amp;monitor</translation>
    </message>
</context>
<context>
    <name>staMain</name>
    <message>
        <source>尚未通信</source>
        <translation>No exchange yet</translation>
    </message>
    <message>
        <source>已打开</source>
        <translation>open</translation>
    </message>
    <message>
        <source>已关闭</source>
        <translation>closed</translation>
    </message>
    <message>
        <source>通信正常</source>
        <translation>Reply good</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>异常应答（代码 %1）</source>
        <translation>Exception reply (code %1)</translation>
    </message>
    <message>
        <source>应答不完整</source>
        <translation>Reply incomplete</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>最后正常应答 %1</source>
        <translation>last good reply %1</translation>
    </message>
    <message>
        <source>尚无正常应答</source>
        <translation>no good reply yet</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>请求 %1，完整应答 %2，无应答 %3，不完整 %4，校验错误 %5，异常应答 %6；往返时间中位数 %7 ms，最大 %8 ms</source>
        <translation>Requests %1, complete %2, no reply %3, incomplete %4, CRC errors %5, exceptions %6; round trip median %7 ms, maximum %8 ms</translation>
    </message>
    <message>
        <source>线路上一直有数据，请检查接线或其它主站</source>
        <translation>The line is never quiet: check the wiring and for another master</translation>
    </message>
    <message>
        <source>应答地址不符</source>
        <translation>Reply from another address</translation>
    </message>
    <message>
        <source>应答功能码不符</source>
        <translation>Reply of another function</translation>
    </message>
    <message>
        <source>应答与请求不符</source>
        <translation>Reply does not match the request</translation>
    </message>
    <message>
        <source>应答后有多余字节</source>
        <translation>Extra bytes after the reply</translation>
    </message>
    <message>
        <source>应答存疑（应答之后又收到数据）</source>
        <translation>Reply doubtful (more bytes came after it)</translation>
    </message>
    <message>
        <source>；地址不符 %1，功能码不符 %2，与请求不符 %3，多余字节 %4，存疑 %5</source>
        <translation>; other address %1, other function %2, not matching %3, extra bytes %4, doubtful %5</translation>
    </message>
    <message>
        <source>无应答（收到 %1 个事务号不符的 Modbus TCP 应答）</source>
        <translation>No reply (%1 Modbus TCP replies with another transaction id)</translation>
    </message>
    <message>
        <source>无应答（收到 %1 个单元号不符的 Modbus TCP 应答）</source>
        <translation>No reply (%1 Modbus TCP replies with another unit id)</translation>
    </message>
    <message>
        <source>无应答（收到 %1 个不属于当前请求的 Modbus TCP 应答）</source>
        <translation>No reply (%1 Modbus TCP replies to no open request)</translation>
    </message>
</context>
</TS>
