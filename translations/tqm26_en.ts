<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutBox</name>
    <message>
        <source>程序</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>构建日期</source>
        <translation>Built</translation>
    </message>
    <message>
        <source>Qt 版本</source>
        <translation>Qt version</translation>
    </message>
    <message>
        <source>许可证</source>
        <translation>Licence</translation>
    </message>
    <message>
        <source>版权</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>网址</source>
        <translation>Web</translation>
    </message>
    <message>
        <source>%1：</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>关于 %1</source>
        <translation>About %1</translation>
    </message>
</context>
<context>
    <name>Bus</name>
    <message>
        <source>实时温度</source>
        <translation>Live temperature</translation>
    </message>
    <message>
        <source>站地址/波特率</source>
        <translation>Station address / baud rate</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>传感器温度校准</source>
        <translation>Sensor offset</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>冷端温度校准</source>
        <translation>Cold-junction offset</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>自动发送功能</source>
        <translation>Automatic sending</translation>
    </message>
    <message>
        <source>自动发送时间间隔</source>
        <translation>Sending interval</translation>
    </message>
    <message>
        <source>自动发送协议</source>
        <translation>Sending protocol</translation>
    </message>
    <message>
        <source>电阻值</source>
        <translation>Resistance</translation>
    </message>
    <message>
        <source>设置模式</source>
        <translation>Setup mode</translation>
    </message>
    <message>
        <source>DE驱动电平</source>
        <translation>DE pin output</translation>
    </message>
    <message>
        <source>DE驱动提前时间</source>
        <translation>DE lead time</translation>
    </message>
    <message>
        <source>DE驱动滞后时间</source>
        <translation>DE lag time</translation>
    </message>
    <message>
        <source>PWM分频</source>
        <translation>PWM prescaler</translation>
    </message>
    <message>
        <source>PWM值</source>
        <translation>PWM value</translation>
    </message>
    <message>
        <source>PWM输出上限温度</source>
        <translation>PWM upper temperature</translation>
    </message>
    <message>
        <source>PWM输出下限温度</source>
        <translation>PWM lower temperature</translation>
    </message>
    <message>
        <source>串口出错</source>
        <translation>port error</translation>
    </message>
    <message>
        <source>数值无效</source>
        <translation>invalid value</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>模块拒绝（异常应答）</source>
        <translation>refused by the module (exception reply)</translation>
    </message>
    <message>
        <source>传感器错误</source>
        <translation>sensor error</translation>
    </message>
    <message>
        <source>应答损坏</source>
        <translation>damaged reply</translation>
    </message>
    <message>
        <source>读回值不一致</source>
        <translation>reads back differently</translation>
    </message>
    <message>
        <source>站地址范围无效：起止地址应为 1～247 的整数，且起始地址不大于结束地址。</source>
        <translation>Invalid range of stations: the first and last station are whole numbers 1 to 247, the first not above the last.</translation>
    </message>
    <message>
        <source>表中没有模块：请先扫描。</source>
        <translation>No module in the table: scan first.</translation>
    </message>
    <message>
        <source>没有勾选的模块：请在表中勾选要应用配置的模块。</source>
        <translation>No module ticked: tick the modules the profile is to be applied to.</translation>
    </message>
    <message>
        <source>应答冲突：可能有两个模块使用同一站地址</source>
        <translation>Replies collide: probably two modules at this address</translation>
    </message>
    <message>
        <source>正在扫描站地址 %1～%2 …</source>
        <translation>Scanning stations %1 to %2 …</translation>
    </message>
    <message>
        <source>已扫描 %1/%2 个地址，找到 %3 个模块，预计还需 %4 秒</source>
        <translation>%1 of %2 stations scanned, %3 modules found, about %4 s left</translation>
    </message>
    <message>
        <source>扫描完成：找到 %1 个模块，用时 %2 秒。</source>
        <translation>Scan finished: %1 modules found in %2 s.</translation>
    </message>
    <message>
        <source>扫描已取消（已扫描到站地址 %1），找到 %2 个模块。</source>
        <translation>Scan cancelled (at station %1); %2 modules found.</translation>
    </message>
    <message>
        <source>扫描中断，串口出错：%1</source>
        <translation>Scan stopped, the port failed: %1</translation>
    </message>
    <message>
        <source>正在重新读取表中的模块 …</source>
        <translation>Reading the listed modules again …</translation>
    </message>
    <message>
        <source>已重新读取。</source>
        <translation>Read again.</translation>
    </message>
    <message>
        <source>已取消。</source>
        <translation>Cancelled.</translation>
    </message>
    <message>
        <source>读取失败：%1（%2）</source>
        <translation>Reading failed: %1 (%2)</translation>
    </message>
    <message>
        <source>写入失败：%1（%2）</source>
        <translation>Writing failed: %1 (%2)</translation>
    </message>
    <message>
        <source>读数波动 %1 °C，超过上限 %2 °C：请等传感器温度稳定后重新测量。</source>
        <translation>The readings spread over %1 °C, more than the %2 °C allowed: wait until the sensor&apos;s temperature is steady and measure again.</translation>
    </message>
    <message>
        <source>新的校准值 %1 °C 超出范围（%2～%3 °C）：请检查参考温度、传感器和接线。</source>
        <translation>The new offset %1 °C is out of range (%2 to %3 °C): check the reference temperature, the sensor and its wiring.</translation>
    </message>
    <message>
        <source>参考温度不是有效的数字（°C，可带一位小数）。</source>
        <translation>The reference temperature is not a valid number (°C, one decimal at most).</translation>
    </message>
    <message>
        <source>读数次数应为 2～100。</source>
        <translation>The number of readings is 2 to 100.</translation>
    </message>
    <message>
        <source>波动上限应为 0.0～10.0 °C 的数字。</source>
        <translation>The spread allowed is a number from 0.0 to 10.0 °C.</translation>
    </message>
    <message>
        <source>请在“站地址”中填入要校准的模块的站地址（1～247）：站地址 0 会写入线上的每个模块。</source>
        <translation>Enter the station address (1 to 247) of the module to calibrate in the “Station” box: station 0 would write to every module on the line.</translation>
    </message>
    <message>
        <source>平均 %1 °C，波动 %2 °C；校准值将从 %3 °C 改为 %4 °C。</source>
        <translation>Mean %1 °C, spread %2 °C; the offset would change from %3 °C to %4 °C.</translation>
    </message>
    <message>
        <source>正在读取温度 …</source>
        <translation>Reading the temperature …</translation>
    </message>
    <message>
        <source>请先测量。</source>
        <translation>Measure first.</translation>
    </message>
    <message>
        <source>校准值已写入，但校准后的读取失败：</source>
        <translation>The offset is written, but reading after it failed: </translation>
    </message>
    <message>
        <source>已写入校准值 %1 °C；校准后平均 %2 °C，剩余误差 %3 °C。</source>
        <translation>Offset %1 °C written; mean after it %2 °C, error left %3 °C.</translation>
    </message>
    <message>
        <source>正在写入校准值 …</source>
        <translation>Writing the offset …</translation>
    </message>
    <message>
        <source>（没有记录文件，本次校准未记录。）</source>
        <translation>(No log file: this calibration is not logged.)</translation>
    </message>
    <message>
        <source>校准记录写入失败（%1）：%2</source>
        <translation>The calibration log could not be written (%1): %2</translation>
    </message>
    <message>
        <source>请在“站地址”中填入模块的站地址（1～247）：站地址 0 会写入线上的每个模块。</source>
        <translation>Enter the module&apos;s station address (1 to 247) in the “Station” box: station 0 would write to every module on the line.</translation>
    </message>
    <message>
        <source>请在“站地址”中填入模块的站地址（0～247）。</source>
        <translation>Enter the module&apos;s station address (0 to 247) in the “Station” box.</translation>
    </message>
    <message>
        <source>读取配置失败：%1（%2），未保存。</source>
        <translation>Reading the profile failed: %1 (%2); nothing was saved.</translation>
    </message>
    <message>
        <source>已读取配置。</source>
        <translation>Profile read.</translation>
    </message>
    <message>
        <source>正在读取站 %1 的配置 …</source>
        <translation>Reading the profile of station %1 …</translation>
    </message>
    <message>
        <source>配置文件有误：%1</source>
        <translation>The profile is malformed: %1</translation>
    </message>
    <message>
        <source>只读项不写入：%1</source>
        <translation>Read-only, not written: %1</translation>
    </message>
    <message>
        <source>没有未写入的模块。</source>
        <translation>No module is left to write.</translation>
    </message>
    <message>
        <source>已取消：其余模块未写入。</source>
        <translation>Cancelled: the other modules were not written.</translation>
    </message>
    <message>
        <source>站 %1：</source>
        <translation>Station %1:</translation>
    </message>
    <message>
        <source>完成：%1 个模块，修改 %2 项，未变 %3 项，失败 %4 项。</source>
        <translation>Done: %1 modules, %2 values changed, %3 unchanged, %4 failed.</translation>
    </message>
    <message>
        <source>%1：%2 → %3（已写入，读回一致）</source>
        <translation>%1: %2 → %3 (written, reads back the same)</translation>
    </message>
    <message>
        <source>%1：%2（未变）</source>
        <translation>%1: %2 (unchanged)</translation>
    </message>
    <message>
        <source>%1：失败：%2（%3）</source>
        <translation>%1: failed: %2 (%3)</translation>
    </message>
    <message>
        <source>此模块现在以 %1 通信；主窗口的串口仍为 %2。</source>
        <translation>This module now talks at %1; the main window&apos;s port stays at %2.</translation>
    </message>
    <message>
        <source>站 %1 没有正常应答，已停止：其余 %2 个模块未写入。点“继续”写入其余模块。</source>
        <translation>Station %1 did not answer properly; stopped: %2 more modules were not written. Click “Go on” to write them.</translation>
    </message>
    <message>
        <source>站 %1 没有正常应答，已停止。</source>
        <translation>Station %1 did not answer properly; stopped.</translation>
    </message>
    <message>
        <source>应答损坏，再次询问时无应答：请检查接线和终端电阻</source>
        <translation>damaged reply, then no answer when asked again: check the wiring and the termination resistors</translation>
    </message>
    <message>
        <source>应答迟于扫描的等待时间，已用更长的等待时间读取</source>
        <translation>answers later than the scan waits; read with a longer wait</translation>
    </message>
    <message>
        <source>应答迟于扫描的等待时间，再次询问时无应答</source>
        <translation>answered later than the scan waits, then no answer when asked again</translation>
    </message>
    <message>
        <source>已扫描 %1/%2 个地址，找到 %3 个模块，另有 %4 个站地址应答冲突或损坏，预计还需 %5 秒</source>
        <translation>%1 of %2 stations scanned, %3 modules found, %4 more stations with colliding or damaged replies, about %5 s left</translation>
    </message>
    <message>
        <source>扫描完成：找到 %1 个模块，用时 %2 秒；%3。</source>
        <translation>Scan finished: %1 modules found in %2 s; %3.</translation>
    </message>
    <message>
        <source>扫描已取消（已扫描到站地址 %1），找到 %2 个模块；%3。</source>
        <translation>Scan cancelled (at station %1); %2 modules found; %3.</translation>
    </message>
    <message>
        <source>站地址 %1：应答冲突，可能有两个模块使用同一站地址</source>
        <translation>station %1: replies collide, probably two modules at one address</translation>
    </message>
    <message>
        <source>站地址 %1：应答损坏，再次询问时无应答</source>
        <translation>station %1: a damaged reply, then no answer when asked again</translation>
    </message>
    <message>
        <source>站地址 %1：应答迟于扫描的等待时间，再次询问时无应答</source>
        <translation>station %1: answered later than the scan waits, then no answer when asked again</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>无法载入英文界面，仍使用中文。</source>
        <translation>The English texts could not be loaded; the window stays in Chinese.</translation>
    </message>
    <message>
        <source>%1～%2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>“%1”的数值不是有效的数字，指令未发送</source>
        <translation>The value of “%1” is not a valid number; nothing was sent.</translation>
    </message>
    <message>
        <source>“%1”的数值超出范围（%2），指令未发送</source>
        <translation>The value of “%1” is out of range (%2); nothing was sent.</translation>
    </message>
    <message>
        <source>“%1”的选择无效，指令未发送</source>
        <translation>The choice in “%1” is not valid; nothing was sent.</translation>
    </message>
    <message>
        <source>请先选择</source>
        <translation>Please choose an entry first.</translation>
    </message>
    <message>
        <source>通迅地址不是有效的数字，“%1”的指令未发送</source>
        <translation>The station address is not a valid number; the command of “%1” was not sent.</translation>
    </message>
    <message>
        <source>通迅地址超出范围（%1），“%2”的指令未发送</source>
        <translation>The station address is out of range (%1); the command of “%2” was not sent.</translation>
    </message>
    <message>
        <source>模块不支持该功能码。</source>
        <translation>The module does not support this function code.</translation>
    </message>
    <message>
        <source>模块没有该寄存器，请确认模块型号与固件版本。</source>
        <translation>The module has no such register; check the module&apos;s model and firmware version.</translation>
    </message>
    <message>
        <source>模块不接受写入的数值，请检查输入范围。</source>
        <translation>The module does not accept the value written; check the input range.</translation>
    </message>
    <message>
        <source>模块正忙，请稍后重试。</source>
        <translation>The module is busy; try again later.</translation>
    </message>
    <message>
        <source>Modbus TCP 网关到模块的线路不可用（线路断开或正在重新打开）。</source>
        <translation>The Modbus TCP gateway has no path to the module (its line is down or being reopened).</translation>
    </message>
    <message>
        <source>Modbus TCP 网关未收到该站号模块的回答，请检查站号、接线和模块电源。</source>
        <translation>The Modbus TCP gateway got no answer from the module at this station: check the station, the wiring and the module's power.</translation>
    </message>
    <message>
        <source>串口不存在或已被拔出。</source>
        <translation>The port does not exist or has been unplugged.</translation>
    </message>
    <message>
        <source>没有访问该串口的权限。
请将当前用户加入 dialout 组（sudo usermod -aG dialout 用户名），然后注销并重新登录。</source>
        <translation>You have no permission to use this port.
Add your user to the dialout group (sudo usermod -aG dialout USERNAME), then log out and in again.</translation>
    </message>
    <message>
        <source>串口正被其他程序占用，请先关闭该程序。</source>
        <translation>Another program is using the port; close that program first.</translation>
    </message>
    <message>
        <source>串口不接受所选的波特率、校验或停止位。</source>
        <translation>The port does not accept the chosen baud rate, parity or stop bits.</translation>
    </message>
    <message>
        <source>原因不明。</source>
        <translation>The reason is unknown.</translation>
    </message>
    <message>
        <source>非法功能</source>
        <translation>Illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>Illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>Illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>Server device failure</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Acknowledge</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>Server device busy</translation>
    </message>
    <message>
        <source>存储奇偶性差错</source>
        <translation>Memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>Gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备响应失败</source>
        <translation>Gateway target device failed to respond</translation>
    </message>
    <message>
        <source>未定义的异常</source>
        <translation>Undefined exception</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>系统信息：%1</source>
        <translation>System message: %1</translation>
    </message>
    <message>
        <source>模块返回异常响应，异常码 %1：%2</source>
        <translation>The module answered with an exception, code %1: %2</translation>
    </message>
    <message>
        <source>无法打开串口 %1：%2</source>
        <translation>Cannot open port %1: %2</translation>
    </message>
    <message>
        <source>串口 %1的设备已断开，串口已关闭。请检查连接后重新打开。</source>
        <translation>The device of port %1 has gone away and the port has been closed. Check the connection and open the port again.</translation>
    </message>
    <message>
        <source>COM%1：%2</source>
        <translation>COM%1: %2</translation>
    </message>
    <message>
        <source>
固定名称：%1</source>
        <translation>
Stable name: %1</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The port is not open!</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>请先选择波特率</source>
        <translation>Please choose a baud rate first</translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>Reset done</translation>
    </message>
    <message>
        <source>端口映射中以下各项有误，已忽略（其余各项照常使用）：
</source>
        <translation>These entries of the port map have errors and were ignored (the others are in use):
</translation>
    </message>
    <message>
        <source>以下串口存在，但当前用户没有访问权限：</source>
        <translation>These ports exist, but the current user may not use them:</translation>
    </message>
    <message>
        <source>以下串口存在，但当前用户没有访问权限，未列入端口列表：</source>
        <translation>These ports exist, but the current user may not use them, so they are not in the port list:</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>请将当前用户加入 dialout 组（sudo usermod -aG dialout 用户名），然后注销并重新登录（新的组在重新登录后才生效）。
可在终端运行 id -nG 查看当前用户所在的组，其中应有 dialout。</source>
        <translation>Add the current user to the dialout group (sudo usermod -aG dialout USERNAME), then log out and in again (a new group takes effect only at the next login).
Run id -nG in a terminal to see the groups of the current user; dialout should be among them.</translation>
    </message>
    <message>
        <source>不再提示</source>
        <translation>Don&apos;t show this again</translation>
    </message>
    <message>
        <source>串口不接受内核的 RS-485 模式（设置 Ports/RS485），未发送任何数据。</source>
        <translation>The port does not take the kernel&apos;s RS-485 mode (setting Ports/RS485); nothing was sent.</translation>
    </message>
    <message>
        <source>设置 Ports/RS485 无效，未发送任何数据。</source>
        <translation>The setting Ports/RS485 cannot be read; nothing was sent.</translation>
    </message>
    <message>
        <source>总线窗口正在使用串口（扫描、配置或校准），指令未发送。请等待其结束，或在总线窗口中取消。</source>
        <translation>The bus window is using the port (a scan, a profile or a calibration); the command was not sent. Wait until it ends, or cancel it there.</translation>
    </message>
    <message>
        <source>正在自动查找，请等待查找结束。</source>
        <translation>The search is running; wait until it ends.</translation>
    </message>
    <message>
        <source>主窗口的请求正在等待应答，请稍候。</source>
        <translation>A request of the main window is waiting for its answer; try again in a moment.</translation>
    </message>
</context>
<context>
    <name>Monitor</name>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>COM-%1, 波特率 = %2</source>
        <translation>COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>开始检测: </source>
        <translation>Trying: </translation>
    </message>
    <message>
        <source>完成检测: </source>
        <translation>Tried: </translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>answered</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>收到: </source>
        <translation>Answer: </translation>
    </message>
    <message>
        <source>COM-%1 经 Modbus TCP 网关 %2 连接模块，波特率由网关设定：只检测一次</source>
        <translation>COM-%1 reaches its modules through the Modbus TCP gateway at %2, which sets the line's baud rate: one attempt only</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Search finished!</translation>
    </message>
    <message>
        <source>接收(回显): </source>
        <translation>Received (echo): </translation>
    </message>
    <message>
        <source>提示（已有提示框打开，未弹出）：%1</source>
        <translation>Message (not shown, a message box is already open): %1</translation>
    </message>
    <message>
        <source>提示框打开期间另有 %1 条提示，已记入监视窗口。</source>
        <translation>%1 more message(s) came while the box was open; they are in the monitor.</translation>
    </message>
    <message>
        <source>接收(杂散字节): </source>
        <translation>Received (stray bytes): </translation>
    </message>
</context>
<context>
    <name>SerialPort</name>
    <message>
        <source>校验位</source>
        <translation>parity</translation>
    </message>
    <message>
        <source>流控</source>
        <translation>flow control</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>端口 %1 没有对应的串口设备（可用环境变量 TQM26_PORTS 或设置 Ports/Map 指定，如 %1=/dev/ttyUSB0）</source>
        <translation>Port %1 stands for no serial device (give it one in the environment variable TQM26_PORTS or the setting Ports/Map, e.g. %1=/dev/ttyUSB0)</translation>
    </message>
    <message>
        <source>找不到串口设备 %1（端口 %2）</source>
        <translation>Serial device %1 not found (port %2)</translation>
    </message>
    <message>
        <source>无权限打开 %1：请将用户加入 dialout 组（部分发行版为 uucp 组），如 sudo usermod -aG dialout $USER，然后重新登录</source>
        <translation>No permission to open %1: add the user to the dialout group (uucp on some distributions), e.g. sudo usermod -aG dialout $USER, then log in again</translation>
    </message>
    <message>
        <source>串口 %1 已被占用（本程序或其他程序正在使用）</source>
        <translation>Serial port %1 is busy (this or another program is using it)</translation>
    </message>
    <message>
        <source>串口 %1 不接受所选的线路设置</source>
        <translation>Serial port %1 does not accept the chosen line settings</translation>
    </message>
    <message>
        <source>无法打开串口 %1</source>
        <translation>Cannot open serial port %1</translation>
    </message>
    <message>
        <source>串口 %1 已断开：设备被拔出或不再可用，请检查连接后重新打开</source>
        <translation>Serial port %1 is gone: the device was unplugged or is no longer available; check the connection and open it again</translation>
    </message>
    <message>
        <source>找不到主机 %1（请检查主机名或地址）</source>
        <translation>Host %1 not found (check the host name or address)</translation>
    </message>
    <message>
        <source>%1 拒绝连接（服务器未运行，或端口号不对）</source>
        <translation>%1 refused the connection (the server is not running, or the port number is wrong)</translation>
    </message>
    <message>
        <source>服务器 %1 关闭了连接</source>
        <translation>Server %1 closed the connection</translation>
    </message>
    <message>
        <source>服务器 %1 未接受连接</source>
        <translation>Server %1 did not accept the connection</translation>
    </message>
    <message>
        <source>与 %1 的连接中断：%2</source>
        <translation>The connection to %1 broke: %2</translation>
    </message>
    <message>
        <source>无法连接 %1：%2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>连接 %1 超时（%2 秒内未连通）</source>
        <translation>Connecting to %1 timed out (no connection within %2 s)</translation>
    </message>
    <message>
        <source>服务器 %1 未确认线路设置</source>
        <translation>Server %1 did not acknowledge the line settings</translation>
    </message>
    <message>
        <source>服务器 %1 不支持 RFC 2217 串口控制（可改用 tcp://）</source>
        <translation>Server %1 does not support RFC 2217 port control (use tcp:// instead)</translation>
    </message>
    <message>
        <source>服务器 %1 不是 Modbus TCP 网关：%2</source>
        <translation>Server %1 is no Modbus TCP gateway: %2</translation>
    </message>
    <message>
        <source>服务器 %1 不接受线路设置：%2</source>
        <translation>Server %1 refused the line settings: %2</translation>
    </message>
    <message>
        <source>网络端口 %1：%2</source>
        <translation>Network port %1: %2</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>波特率 %1</source>
        <translation>baud rate %1</translation>
    </message>
    <message>
        <source>数据位 %1</source>
        <translation>data bits %1</translation>
    </message>
    <message>
        <source>停止位 %1</source>
        <translation>stop bits %1</translation>
    </message>
    <message>
        <source>DTR 模式 %1</source>
        <translation>DTR mode %1</translation>
    </message>
    <message>
        <source>RTS 模式 %1</source>
        <translation>RTS mode %1</translation>
    </message>
    <message>
        <source>环境变量 %1：</source>
        <translation>Environment variable %1: </translation>
    </message>
    <message>
        <source>设置 Ports/Map：</source>
        <translation>Setting Ports/Map: </translation>
    </message>
    <message>
        <source>如 rfc2217://192.168.1.20:4001</source>
        <translation>e.g. rfc2217://192.168.1.20:4001</translation>
    </message>
    <message>
        <source>网络端口应以 tcp://、rfc2217:// 或 modbus-tcp:// 开头，%1</source>
        <translation>A network port starts with tcp://, rfc2217:// or modbus-tcp://, %1</translation>
    </message>
    <message>
        <source>不支持的网络端口类型 &quot;%1&quot;：应为 tcp://、rfc2217:// 或 modbus-tcp://</source>
        <translation>Unsupported kind of network port &quot;%1&quot;: use tcp://, rfc2217:// or modbus-tcp://</translation>
    </message>
    <message>
        <source>IPv6 地址缺少右方括号，如 tcp://[::1]:4001</source>
        <translation>The IPv6 address lacks its closing bracket, e.g. tcp://[::1]:4001</translation>
    </message>
    <message>
        <source>方括号内应为 IPv6 地址：&quot;%1&quot;</source>
        <translation>Brackets hold an IPv6 address: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>IPv6 地址应写在方括号内，如 tcp://[::1]:4001</source>
        <translation>Write an IPv6 address in brackets, e.g. tcp://[::1]:4001</translation>
    </message>
    <message>
        <source>缺少主机名或地址，%1</source>
        <translation>The host name or address is missing, %1</translation>
    </message>
    <message>
        <source>主机名 &quot;%1&quot; 含有无效字符</source>
        <translation>The host name &quot;%1&quot; holds characters a host name cannot have</translation>
    </message>
    <message>
        <source>缺少端口号，%1</source>
        <translation>The port number is missing, %1</translation>
    </message>
    <message>
        <source>端口号 &quot;%1&quot; 应为 1 到 65535 之间的数字</source>
        <translation>The port number &quot;%1&quot; must be a number from 1 to 65535</translation>
    </message>
    <message>
        <source>端口映射项 &quot;%1&quot; 无效：%2</source>
        <translation>Port map entry &quot;%1&quot; is not valid: %2</translation>
    </message>
    <message>
        <source>应为 端口号=设备，如 3=/dev/ttyUSB0</source>
        <translation>write number=device, e.g. 3=/dev/ttyUSB0</translation>
    </message>
    <message>
        <source>端口号应在 1 到 100 之间</source>
        <translation>port numbers run from 1 to 100</translation>
    </message>
    <message>
        <source>端口号重复</source>
        <translation>the port number is given twice</translation>
    </message>
    <message>
        <source>同一设备不能对应两个端口号</source>
        <translation>one device cannot stand behind two port numbers</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>baud rate</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>data bits</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>stop bits</translation>
    </message>
    <message>
        <source>%1 %2（服务器设为 %3）</source>
        <translation>%1 %2 (the server set %3)</translation>
    </message>
    <message>
        <source>RS-485 模式“%1”无效：应为 on，或“发送前延时,发送后延时”（毫秒，各 0 到 100），如 1,0</source>
        <translation>The RS-485 mode &quot;%1&quot; is not valid: write on, or BEFORE,AFTER (the delays before and after sending in ms, 0 to 100 each), e.g. 1,0</translation>
    </message>
    <message>
        <source>%1 的驱动没有 RS-485 模式（USB 转换器和伪终端都没有）：请改用能自动切换收发方向的 RS-485 转换器，或去掉 %2</source>
        <translation>%1 has no RS-485 mode in its driver (no USB adapter or pseudo-terminal has one): use an RS-485 adapter with automatic direction control, or leave out %2</translation>
    </message>
    <message>
        <source>%1 不接受 RS-485 模式（%2）：请改用能自动切换收发方向的 RS-485 转换器，或去掉 %3</source>
        <translation>%1 refuses the RS-485 mode (%2): use an RS-485 adapter with automatic direction control, or leave out %3</translation>
    </message>
</context>
<context>
    <name>Trend</name>
    <message>
        <source>串口未打开，请先在主窗口中打开串口。</source>
        <translation>The port is not open: open it in the main window first.</translation>
    </message>
    <message>
        <source>读取间隔太短：在当前波特率下，一次读取至少需要 %1 秒。</source>
        <translation>The interval is too short: at this baud rate one read takes at least %1 s.</translation>
    </message>
    <message>
        <source>趋势读取已暂停：</source>
        <translation>Trend reading paused: </translation>
    </message>
    <message>
        <source>串口已关闭，趋势读取已停止。</source>
        <translation>The port was closed; the trend reading has stopped.</translation>
    </message>
    <message>
        <source>串口设备已断开，趋势读取已停止。</source>
        <translation>The port&apos;s device went away; the trend reading has stopped.</translation>
    </message>
    <message>
        <source>记录文件已完整保存：</source>
        <translation>The log file is complete: </translation>
    </message>
    <message>
        <source>已连续 %1 次没有收到有效应答：请检查接线、站地址和波特率。</source>
        <translation>%1 reads in a row without a valid answer: check the wiring, the station address and the baud rate.</translation>
    </message>
    <message>
        <source>记录文件写入失败，已停止记录（图表继续）：</source>
        <translation>Writing the log file failed; logging has stopped (the chart goes on): </translation>
    </message>
    <message>
        <source>无法写入记录文件：</source>
        <translation>Cannot write the log file: </translation>
    </message>
    <message>
        <source>请先停止读取和记录，再更换读取的温度。</source>
        <translation>Stop reading and logging before choosing another temperature.</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>TQM26调试软件</source>
        <translation>TQM26 Setup Tool</translation>
    </message>
    <message>
        <source>停止位</source>
        <comment>expertStopBitLabel</comment>
        <translation>Stop</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>TQM26 调试软件 </source>
        <translation>TQM26 Setup Tool </translation>
    </message>
    <message>
        <source>专家视图</source>
        <translation>Expert view</translation>
    </message>
    <message>
        <source>显示全部参数面板 (Ctrl+E)</source>
        <translation>Show every parameter panel (Ctrl+E)</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the port first</translation>
    </message>
    <message>
        <source>通迅地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址,0为广播地址</source>
        <translation>Station address of the module to configure; 0 reaches every module (broadcast)</translation>
    </message>
    <message>
        <source>实时温度</source>
        <translation>Live temperature</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>站地址/波特率设置</source>
        <translation>Station address / baud rate</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>PC端不支持43000</source>
        <translation>The PC does not support 43000</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>1.5 stop bits are not supported</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>传感器温度校准(-12.8-12.7)</source>
        <translation>Sensor offset (-12.8-12.7)</translation>
    </message>
    <message>
        <source>温度值修正</source>
        <translation>Correction of the temperature reading</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>热电偶冷端温度</source>
        <translation>Thermocouple cold-junction temperature</translation>
    </message>
    <message>
        <source>冷端温度校准(-12.8-12.7)</source>
        <translation>Cold-junction offset (-12.8-12.7)</translation>
    </message>
    <message>
        <source>冷端温度修正</source>
        <translation>Correction of the cold-junction temperature</translation>
    </message>
    <message>
        <source>传感器类型设置</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>RTD型可选PT100/PT1000,TC型可选8种类型</source>
        <translation>RTD modules: PT100 or PT1000; thermocouple modules: 8 types</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC does not support 1.5; test with 2.0 stop bits</translation>
    </message>
    <message>
        <source>自动发送功能</source>
        <translation>Automatic sending</translation>
    </message>
    <message>
        <source>打开</source>
        <comment>Command19</comment>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <comment>Command22</comment>
        <translation>Off</translation>
    </message>
    <message>
        <source>自动发送时间间隔（0.1S）</source>
        <translation>Sending interval (0.1 s)</translation>
    </message>
    <message>
        <source>自动发送协议</source>
        <translation>Sending protocol</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>协议1</source>
        <translation>Prot. 1</translation>
    </message>
    <message>
        <source>协议2</source>
        <translation>Prot. 2</translation>
    </message>
    <message>
        <source>协议3</source>
        <translation>Prot. 3</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Random hardware number</translation>
    </message>
    <message>
        <source>电阻值</source>
        <translation>Resistance</translation>
    </message>
    <message>
        <source>热电阻模式下也可以读到电阻值</source>
        <translation>The resistance can be read in RTD mode too</translation>
    </message>
    <message>
        <source>DE驱动电平</source>
        <translation>DE pin output</translation>
    </message>
    <message>
        <source>RS485_DE低电平</source>
        <translation>RS485 DE low</translation>
    </message>
    <message>
        <source>RS485_DE高电平</source>
        <translation>RS485 DE high</translation>
    </message>
    <message>
        <source>温控PWM（0-20）</source>
        <translation>PWM control (0-20)</translation>
    </message>
    <message>
        <source>温控PWM（4-20）</source>
        <translation>PWM control (4-20)</translation>
    </message>
    <message>
        <source>PWM远程控制</source>
        <translation>PWM remote</translation>
    </message>
    <message>
        <source>DE脚输出功能</source>
        <translation>What the DE pin outputs</translation>
    </message>
    <message>
        <source>DE驱动提前时间（us)</source>
        <translation>DE lead time (µs)</translation>
    </message>
    <message>
        <source>DE驱动滞后时间（us)</source>
        <translation>DE lag time (µs)</translation>
    </message>
    <message>
        <source>PWM分频</source>
        <translation>PWM prescaler</translation>
    </message>
    <message>
        <source>PWM值设置</source>
        <translation>PWM value</translation>
    </message>
    <message>
        <source>PWM输出上限温度</source>
        <translation>PWM upper temperature</translation>
    </message>
    <message>
        <source>可输入一位小数</source>
        <translation>One decimal place allowed</translation>
    </message>
    <message>
        <source>PWM输出下限温度</source>
        <translation>PWM lower temperature</translation>
    </message>
    <message>
        <source>进入设置</source>
        <translation>Setup on</translation>
    </message>
    <message>
        <source>退出设置</source>
        <translation>Setup off</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>远程重启模块</source>
        <translation>Restart the module remotely</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset comms</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1</source>
        <translation>Sent within 2 s of the module&apos;s power-up, this resets baud rate, parity, stop bits and station address to 9600, 8 N 1</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>TQM26 温度变送模块调试软件 Ostrevin</source>
        <translation>TQM26 Temperature Transmitter Setup Tool Ostrevin</translation>
    </message>
    <message>
        <source>温度变送模块</source>
        <translation>Transmitter</translation>
    </message>
    <message>
        <source>温度变送模块调试软件</source>
        <translation>Transmitter setup tool</translation>
    </message>
</context>
<context>
    <name>tqm::qt::BusWindow</name>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>保存模块列表</source>
        <translation>Save the module list</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>总线</source>
        <translation>Bus</translation>
    </message>
    <message>
        <source>站地址:</source>
        <translation>Stations:</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>依次询问每个站地址，列出应答的模块</source>
        <translation>Ask each station in turn and list the modules that answer</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>重新读取表中的模块</source>
        <translation>Read the listed modules again</translation>
    </message>
    <message>
        <source>保存 CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>应用配置…</source>
        <translation>Apply profile…</translation>
    </message>
    <message>
        <source>把配置文件写入勾选的模块</source>
        <translation>Write a profile file to the ticked modules</translation>
    </message>
    <message>
        <source>勾选</source>
        <translation>Tick</translation>
    </message>
    <message>
        <source>模块列表已保存：</source>
        <translation>Module list saved: </translation>
    </message>
    <message>
        <source>无法保存模块列表：</source>
        <translation>The module list could not be saved: </translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
</context>
<context>
    <name>tqm::qt::CalibrationWindow</name>
    <message>
        <source>读数</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>波动</source>
        <translation>Spread</translation>
    </message>
    <message>
        <source>当前校准值</source>
        <translation>Present offset</translation>
    </message>
    <message>
        <source>新校准值</source>
        <translation>New offset</translation>
    </message>
    <message>
        <source>校准后平均</source>
        <translation>Mean after</translation>
    </message>
    <message>
        <source>剩余误差</source>
        <translation>Error left</translation>
    </message>
    <message>
        <source>校准记录文件</source>
        <translation>Calibration log</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>传感器温度校准</source>
        <translation>Sensor calibration</translation>
    </message>
    <message>
        <source>参考温度 (°C):</source>
        <translation>Reference (°C):</translation>
    </message>
    <message>
        <source>传感器所处的已知温度，如标准温度计的读数</source>
        <translation>The known temperature the sensor is at, such as a reference thermometer&apos;s reading</translation>
    </message>
    <message>
        <source>读数次数:</source>
        <translation>Readings:</translation>
    </message>
    <message>
        <source>波动上限 (°C):</source>
        <translation>Spread allowed (°C):</translation>
    </message>
    <message>
        <source>读数的最大值与最小值之差超过此值时不写入</source>
        <translation>Nothing is written while the highest and lowest reading differ by more</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>写入校准</source>
        <translation>Write offset</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>更改…</source>
        <translation>Change…</translation>
    </message>
    <message>
        <source>无法写入校准记录文件：</source>
        <translation>The calibration log cannot be written: </translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>站地址（取自主窗口）：</source>
        <translation>Station (from the main window): </translation>
    </message>
    <message>
        <source>校准记录：</source>
        <translation>Calibration log: </translation>
    </message>
</context>
<context>
    <name>tqm::qt::LogFile</name>
    <message>
        <source>文件已被删除或移走</source>
        <translation>the file was deleted or moved</translation>
    </message>
</context>
<context>
    <name>tqm::qt::MainWindow</name>
    <message>
        <source>温度趋势</source>
        <translation>Temperature trend</translation>
    </message>
    <message>
        <source>连续读取温度：曲线、统计、计数和 CSV 记录 (Ctrl+T)</source>
        <translation>Read the temperature continuously: chart, statistics, counts and a CSV log (Ctrl+T)</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save as…</translation>
    </message>
    <message>
        <source>显示时间</source>
        <translation>Show times</translation>
    </message>
    <message>
        <source>保存监视内容</source>
        <translation>Save monitor</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>无法保存监视内容：</source>
        <translation>Cannot save the monitor: </translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>总线</source>
        <translation>Bus</translation>
    </message>
    <message>
        <source>扫描总线上的站地址，列出各模块，选择要操作的模块 (Ctrl+B)</source>
        <translation>Scan the stations of the bus, list the modules, choose the one to work on (Ctrl+B)</translation>
    </message>
    <message>
        <source>保存配置…</source>
        <translation>Save profile…</translation>
    </message>
    <message>
        <source>把“站地址”中模块的全部参数保存为配置文件</source>
        <translation>Save every parameter of the module in the “Station” box as a profile file</translation>
    </message>
    <message>
        <source>应用配置…</source>
        <translation>Apply profile…</translation>
    </message>
    <message>
        <source>把配置文件写入“站地址”中的模块（只写不同的值，逐项读回核对）</source>
        <translation>Write a profile file to the module in the “Station” box (only values that differ, each read back)</translation>
    </message>
    <message>
        <source>传感器温度校准…</source>
        <translation>Sensor calibration…</translation>
    </message>
    <message>
        <source>对照参考温度计算并写入传感器温度校准值</source>
        <translation>Work out the sensor offset against a reference temperature and write it</translation>
    </message>
</context>
<context>
    <name>tqm::qt::ProfileWindow</name>
    <message>
        <source>配置文件 (*.json)</source>
        <translation>Profiles (*.json)</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save profile</translation>
    </message>
    <message>
        <source>应用配置</source>
        <translation>Apply profile</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Go on</translation>
    </message>
    <message>
        <source>写入其余的模块</source>
        <translation>Write the other modules</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>保存配置：</source>
        <translation>Save profile: </translation>
    </message>
    <message>
        <source>配置已保存：</source>
        <translation>Profile saved: </translation>
    </message>
    <message>
        <source>无法保存配置：</source>
        <translation>The profile could not be saved: </translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>应用配置：</source>
        <translation>Apply profile: </translation>
    </message>
    <message>
        <source>无法读取配置文件：</source>
        <translation>The profile file cannot be read: </translation>
    </message>
</context>
<context>
    <name>tqm::qt::TrendWindow</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>CRC/乱码</source>
        <translation>CRC/garbage</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>传感器错误</source>
        <translation>Sensor errors</translation>
    </message>
    <message>
        <source>温度趋势</source>
        <translation>Temperature trend</translation>
    </message>
    <message>
        <source>记录到 CSV 文件</source>
        <translation>Log to a CSV file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>保存图表</source>
        <translation>Save chart</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>两次读取之间的时间；不能短于一次通信所需的时间</source>
        <translation>Time between two reads; never shorter than one exchange takes</translation>
    </message>
    <message>
        <source>实时温度</source>
        <translation>Live temperature</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>间隔:</source>
        <translation>Interval:</translation>
    </message>
    <message>
        <source>读取:</source>
        <translation>Read:</translation>
    </message>
    <message>
        <source>记录到 CSV…</source>
        <translation>Log to CSV…</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop log</translation>
    </message>
    <message>
        <source>保存图片…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>读取间隔太短：在当前波特率下，一次读取至少需要 %1 秒。</source>
        <translation>The interval is too short: at this baud rate one read takes at least %1 s.</translation>
    </message>
    <message>
        <source>无法写入记录文件：</source>
        <translation>Cannot write the log file: </translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>图表已保存：</source>
        <translation>Chart saved: </translation>
    </message>
    <message>
        <source>无法保存图表：</source>
        <translation>Cannot save the chart: </translation>
    </message>
    <message>
        <source>记录文件：</source>
        <translation>Log file: </translation>
    </message>
    <message>
        <source>未记录</source>
        <translation>Not logging</translation>
    </message>
</context>
</TS>
