// The message table: one slot of 256 characters per row, in row order.
#include "core/message_table.h"

namespace qel_gpk {
namespace {

// A row's position is its number in MessageRow, so a text inserted in the middle would shift every
// later row; new ones go at the end, with kMessageRows raised to match. Row 0 still holds two %d
// places for the caller to fill, while row 46 has its counts written in.
const wchar_t kTable[kMessageRows][256] = {
    L"正在复制文件(%d/%d)",
    L"4.2.2及以上版本系统，点击手机屏幕“确定”键。",
    L"连接错误：连接手机超时，请重试",
    L"请检查手机连接或USB连接模式设置",
    L"不支持多部手机连接，请只连接一部手机",
    L"连接错误：未连接手机！查看失败原因",
    L"正在检查手机连接...",
    L"安装状态：正在检查安装环境...",
    L"安装错误：系统版本低于2.2，不能安装到存储卡！",
    L"存储卡被占用，请在手机关闭USB存储设备后重试",
    L"连接错误：未连接手机！查看失败原因",
    L"安装错误：你的手机没有存储卡，不能安装！",
    L"安装错误：存储卡空间不足，请清理空间重试！",
    L"安装错误：安装包已存在，请卸载后再安装",
    L"安装错误：安装包已损坏，请检查安装包是否正确",
    L"手机存储空间不足，请清理空间再安装",
    L"安装错误：APK安装包文件无效！",
    L"安装错误：安装包缺少链接库，请与开发者联系",
    L"安装错误：手机系统版本过低，不能安装!",
    L"安装错误：可能你之前安装了此程序，但未卸载干净",
    L"安装错误：安装包包名错误",
    L"安装错误：安装包尚未签名",
    L"安装错误：安装证书不一致，请卸载后再安装",
    L"安装错误：存储卡访问失败",
    L"安装错误：无效的安装路径",
    L"安装错误：无效APK安装包",
    L"安装错误：安装失败！",
    L"安装状态：安装成功！",
    L"安装异常！查看失败原因",
    L"手机已断开连接！",
    L"未连接手机！",
    L"操作超时！请重试",
    L"手机存储空间不足，请卸载不用的程序再安装",
    L"程序运行异常！",
    L"卸载状态：卸载成功！",
    L"卸载失败！可能是未安装该程序",
    L"安装状态：正在安装程序，请稍候...",
    L"卸载状态：正在卸载程序，请稍候...",
    L"安装状态：正在校验数据包文件...",
    L"安装文件已损坏，请重新下载！",
    L"无法获取手机信息，请确保手机已连接！",
    L"手机分辨率不支持，点击安装继续",
    L"不支持此手机可能不兼容，点击安装继续",
    L"安装错误：无法创建临时目录！",
    L"安装错误：解析资源文件失败！",
    L"安装错误：数据包文件无效！",
    L"正在复制文件(1/1)",
    L"复制文件失败！请重试",
    L"卸载异常！请重试",
    L"正在尝试连接您的手机，请稍候...",
    L"连接手机失败，请重启手机重新连接",
    L"卸载状态：正在删除数据包文件...",
    L"连接手机失败！请重试！",
    L"获取手机信息失败，请重试！",
    L"安装错误：应用证书无效！",
};

// In row order without gaps: the first key belongs to row 13 and the last, the fourteenth, to row
// 26. A key added or moved here changes which text answers it.
const char* const kInstallKeys[] = {
    "INSTALL_FAILED_ALREADY_EXISTS",
    "INSTALL_FAILED_DEXOPT",
    "INSTALL_FAILED_INSUFFICIENT_STORAGE",
    "INSTALL_FAILED_INVALID_APK",
    "INSTALL_FAILED_MISSING_SHARED_LIBRARY",
    "INSTALL_FAILED_OLDER_SDK",
    "INSTALL_FAILED_UPDATE_INCOMPATIBLE",
    "INSTALL_PARSE_FAILED_BAD_PACKAGE_NAME",
    "INSTALL_PARSE_FAILED_NO_CERTIFICATES",
    "INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES",
    "INSTALL_FAILED_MEDIA_UNAVAILABLE",
    "INSTALL_FAILED_INVALID_INSTALL_LOCATION",
    "INSTALL_PARSE_FAILED_NOT_APK",
    "INSTALL_FAILED_CONTAINER_ERROR",
};
constexpr int kFirstKeyRow = 13;

}  // namespace

// Never null, so the result can be used as a text unchecked.
const wchar_t* Message(int row) {
    return row >= 0 && row < kMessageRows ? kTable[row] : L"";
}

const char* InstallFailureKey(int row) {
    // Row 22 gives index 9, INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES; row 27 gives 14, one
    // past the last key, and row 12 gives -1, so both answer null.
    const int index = row - kFirstKeyRow;
    const int count = static_cast<int>(sizeof kInstallKeys / sizeof kInstallKeys[0]);
    return index >= 0 && index < count ? kInstallKeys[index] : nullptr;
}

}  // namespace qel_gpk
